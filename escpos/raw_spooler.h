// The print spooler as the printer device needs it: the installed queues, the
// default one, and a raw job. The system's spooler is CUPS (cups_spooler.cpp);
// tests plug in their own.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvora::escpos {

// The queue asked for does not exist (any more).
class ESpoolerImpressoraNaoEncontrada : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IRawSpooler {
 public:
  virtual ~IRawSpooler() = default;
  // Names of the installed queues; empty when the spooler cannot be reached.
  virtual std::vector<std::string> Impressoras() = 0;
  // The system's default queue, empty when none is set.
  virtual std::string ImpressoraPadrao() = 0;
  // Raises std::runtime_error, saying so, when the print service is not
  // running: a queue missing from an empty list is then no missing printer.
  virtual void ConferirServico() {}
  // One job of raw bytes. Raises ESpoolerImpressoraNaoEncontrada, or
  // std::runtime_error with the spooler's message, before any byte is queued.
  virtual void EnviarTrabalhoRaw(const std::string& impressora, const std::string& documento,
                                 std::string_view dados) = 0;
};

std::shared_ptr<IRawSpooler> CriarSpoolerCups();

}  // namespace talvora::escpos
