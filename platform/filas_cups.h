// The print service's queues as CUPS knows them, for everything that prints
// through it: the receipt printers' raw jobs and the reports' printed jobs.
// Queue names match without regard to case, as CUPS matches them.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct cups_dest_s;

namespace talvora {

// Why a queue cannot take a job; the message is the operator's.
class EFilaCups : public std::runtime_error {
 public:
  enum Motivo { ServicoParado, NaoEncontrada, NaoAceita, TrabalhoNaoImpresso };
  EFilaCups(Motivo motivo, const std::string& mensagem) : std::runtime_error(mensagem), motivo_(motivo) {}
  Motivo motivo() const { return motivo_; }

 private:
  Motivo motivo_;
};

// A queue that takes jobs, as the service describes it.
struct TFilaCups {
  std::string nome;     // the queue's own name
  bool parada = false;  // stopped (cupsdisable): it keeps the jobs until it is started again
  std::string motivo;   // the reason the service gives for the stop, "" when none
  // The operator's warning that the document `documento` (a job's title, or
  // "") waits in the stopped queue; "" when the queue prints.
  std::string avisoDeEspera(const std::string& documento) const;
};

// The installed queues (instances left out). Raises EFilaCups (ServicoParado)
// when the print service cannot be reached.
std::vector<std::string> filasCups();
// The default queue, "" when none is set. Raises as filasCups.
std::string filaCupsPadrao();
// The queue a job is about to go to: its own name and whether it is stopped.
// Raises EFilaCups: the service is not running, no queue has that name, or
// the queue refuses jobs (with the reason the service gives). A stopped queue
// is no refusal: the job waits in it, and the caller warns of that.
TFilaCups conferirFilaCups(const std::string& fila);
// The same choice among destinations already read: NaoEncontrada or NaoAceita,
// the reason taken from the destination's "printer-state-message" option; the
// stop from its "printer-state" (5) or a "paused" state reason.
TFilaCups escolherFilaCups(const std::string& fila, int quantidade, cups_dest_s* destinos);

// The highest job number the queue has had (0 for none): taken before a job
// is handed over, so the job that follows is told apart from older ones.
int ultimoTrabalhoCups(const std::string& fila);
// What became of the job titled `titulo` handed to the queue after job
// `depoisDe`. Raises EFilaCups (TrabalhoNaoImpresso) when the service made no
// such job (it refused the document) or cancelled, aborted or stopped it
// (a driver that cannot print the document), with the queue's reason; a job
// done, waiting in a stopped queue or still printing after `esperaMs`
// milliseconds is a print.
void conferirTrabalhoCups(const std::string& fila, const std::string& titulo, int depoisDe, int esperaMs = 3000);

// The host and port of a network printer's port "TCP:host[:port]" (the
// prefix in any case; at most five characters of port, 9100 when none);
// false for any other port.
bool enderecoDaPortaTCP(const std::string& porta, std::string& host, std::string& numero);

// The queue that prints to the network printer of the port "TCP:host[:port]":
// the one whose device is socket://host:port (socket://host being port 9100).
// Raises EFilaCups: NaoEncontrada, saying how to make such a queue, when no
// queue prints there; ServicoParado as filasCups, naming the queue's address
// (the queue may well exist: nothing says to make it).
std::string filaCupsDaPortaTCP(const std::string& porta);
// The same choice among destinations already read, by their "device-uri".
std::string escolherFilaDaPortaTCP(const std::string& porta, int quantidade, cups_dest_s* destinos);

}  // namespace talvora
