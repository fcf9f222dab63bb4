// Raw jobs go to a CUPS queue as they are, the same as a raw job on the
// platform's own spooler; the queue is checked first (platform/filas_cups.h).
#include <cups/cups.h>

#include <string>

#include "escpos/raw_spooler.h"
#include "platform/filas_cups.h"
#include "platform/show_message.h"

namespace talvora::escpos {

namespace {

class SpoolerCups : public IRawSpooler {
 public:
  // Empty when the print service cannot be reached: the job says why.
  std::vector<std::string> Impressoras() override {
    try {
      return filasCups();
    } catch (const EFilaCups&) {
      return {};
    }
  }

  std::string ImpressoraPadrao() override {
    try {
      return filaCupsPadrao();
    } catch (const EFilaCups&) {
      return {};
    }
  }

  void ConferirServico() override {
    try {
      filasCups();
    } catch (const EFilaCups& e) {
      throw std::runtime_error(e.what());
    }
  }

  void EnviarTrabalhoRaw(const std::string& impressora, const std::string& documento, std::string_view dados) override {
    TFilaCups conferida;
    try {
      conferida = conferirFilaCups(impressora);
    } catch (const EFilaCups& e) {
      if (e.motivo() == EFilaCups::NaoEncontrada) throw ESpoolerImpressoraNaoEncontrada(impressora);
      throw std::runtime_error(e.what());
    }
    const std::string& fila = conferida.nome;
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, fila.c_str(), documento.c_str(), 0, nullptr);
    if (job == 0) throw std::runtime_error(cupsLastErrorString());
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, fila.c_str(), job, documento.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      const std::string erro = cupsLastErrorString();
      cupsCancelJob2(CUPS_HTTP_DEFAULT, fila.c_str(), job, 0);
      throw std::runtime_error(erro);
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, dados.data(), dados.size()) != HTTP_STATUS_CONTINUE) {
      cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.c_str());
      cupsCancelJob2(CUPS_HTTP_DEFAULT, fila.c_str(), job, 0);
      throw std::runtime_error(cupsLastErrorString());
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, fila.c_str()) != IPP_STATUS_OK)
      throw std::runtime_error(cupsLastErrorString());
    // A stopped queue keeps the job: no failure, but the operator is told it waits.
    if (const std::string aviso = conferida.avisoDeEspera(documento); !aviso.empty()) ShowMessage(aviso);
  }
};

}  // namespace

std::shared_ptr<IRawSpooler> CriarSpoolerCups() { return std::make_shared<SpoolerCups>(); }

}  // namespace talvora::escpos
