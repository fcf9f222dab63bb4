// The only place that asks CUPS about its queues.
#include "platform/filas_cups.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/text.h"

namespace talvora {

namespace {

// Owns the list of destinations CUPS returns and frees it when the scope ends, also when an
// exception leaves it. Copying is deleted because two owners would free the same list twice.
class Destinos {
 public:
  Destinos() {
    n_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_);
    // No destination and a connection refused: the service is down, which is
    // not the same as a queue that does not exist.
    if (n_ == 0 && cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
      throw EFilaCups(EFilaCups::ServicoParado,
                      "O serviço de impressão (CUPS) não está em execução: nenhuma impressora pode ser usada. "
                      "Inicie o serviço e tente novamente.");
  }
  ~Destinos() { cupsFreeDests(n_, dests_); }
  Destinos(const Destinos&) = delete;
  Destinos& operator=(const Destinos&) = delete;
  int n_ = 0;
  cups_dest_t* dests_ = nullptr;
};

// A missing option and a blank one both come back as empty text, so callers have a single case to
// test.
std::string opcao(const cups_dest_t& d, const char* nome) {
  const char* v = cupsGetOption(nome, d.num_options, d.options);
  return v ? trim(v) : std::string();
}

// Stopped: the printer state 5, or the "paused" reason cupsdisable sets.
bool parada(const cups_dest_t& d) {
  // The reasons are a comma-separated list. Commas are added at both ends so that "paused" matches
  // as a whole word in any position: "media-low,paused" matches, "moving-to-paused" does not.
  return opcao(d, "printer-state") == "5" || ("," + opcao(d, "printer-state-reasons") + ",").find(",paused,") !=
                                                 std::string::npos;
}

// The destinations' list carries no state message: it is asked of the queue
// itself, and only for a queue that refuses or keeps jobs.
std::string mensagemDoEstado(const std::string& fila) {
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", fila.c_str());
  ipp_t* pedido = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(pedido, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-message");
  // cupsDoRequest frees the request it is given, so only the answer is deleted here. With no
  // answer, or none with the attribute, the message stays empty.
  ipp_t* resposta = cupsDoRequest(CUPS_HTTP_DEFAULT, pedido, "/");
  std::string mensagem;
  if (resposta) {
    if (ipp_attribute_t* a = ippFindAttribute(resposta, "printer-state-message", IPP_TAG_TEXT))
      mensagem = trim(ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "");
    ippDelete(resposta);
  }
  return mensagem;
}

}  // namespace

// Instances are saved option sets of a queue under the same name; skipping them keeps that name
// from being listed again.
std::vector<std::string> filasCups() {
  Destinos d;
  std::vector<std::string> nomes;
  for (int i = 0; i < d.n_; ++i)
    if (!d.dests_[i].instance) nomes.emplace_back(d.dests_[i].name);
  return nomes;
}

// Empty when no destination is marked as default. The name is copied into the returned string
// before d frees the list it lives in.
std::string filaCupsPadrao() {
  Destinos d;
  for (int i = 0; i < d.n_; ++i)
    if (d.dests_[i].is_default) return d.dests_[i].name;
  return {};
}

// Empty text means there is nothing to warn about. An empty motivo or documento just drops its
// part of the sentence.
std::string TFilaCups::avisoDeEspera(const std::string& documento) const {
  if (!parada) return {};
  return "A impressora \"" + nome + "\" está parada" + (motivo.empty() ? "" : " (" + motivo + ")") +
         ": o documento " + (documento.empty() ? "" : "\"" + documento + "\" ") +
         "ficou na fila e será impresso quando a impressora for reativada.";
}

// Chooses from the list it is given and asks CUPS nothing. The name is compared without regard to
// case and the result takes the spelling CUPS uses. A queue that refuses jobs raises an error,
// while a stopped one is returned with parada set, since it still accepts the job and holds it.
TFilaCups escolherFilaCups(const std::string& fila, int quantidade, cups_dest_s* destinos) {
  const cups_dest_t* achado = nullptr;
  for (int i = 0; i < quantidade && !achado; ++i)
    if (!destinos[i].instance && equalsIgnoreCase(destinos[i].name, fila)) achado = &destinos[i];
  if (!achado) throw EFilaCups(EFilaCups::NaoEncontrada, "Impressora \"" + fila + "\" não encontrada no spooler");
  if (opcao(*achado, "printer-is-accepting-jobs") == "false") {
    std::string motivo = opcao(*achado, "printer-state-message");
    if (motivo.empty()) motivo = "a fila foi configurada para recusar trabalhos";
    throw EFilaCups(EFilaCups::NaoAceita, "A impressora \"" + std::string(achado->name) +
                                              "\" não está aceitando trabalhos: " + motivo + ". Nada foi impresso.");
  }
  TFilaCups escolhida;
  escolhida.nome = achado->name;
  escolhida.parada = parada(*achado);
  if (escolhida.parada) escolhida.motivo = opcao(*achado, "printer-state-message");
  return escolhida;
}

// Completes the destination's options before the choice: escolherFilaCups reads the state message
// from the list alone, so it has to be put there first.
TFilaCups conferirFilaCups(const std::string& fila) {
  Destinos d;
  for (int i = 0; i < d.n_; ++i) {
    cups_dest_t& destino = d.dests_[i];
    if (destino.instance || !equalsIgnoreCase(destino.name, fila)) continue;
    // The extra request is made only for a queue that refuses jobs or is stopped and has no
    // message yet. cupsAddOption may move the options array, so both the new count and the new
    // pointer go back into the destination, which Destinos later frees.
    if ((opcao(destino, "printer-is-accepting-jobs") == "false" || parada(destino)) &&
        opcao(destino, "printer-state-message").empty())
      destino.num_options = cupsAddOption("printer-state-message", mensagemDoEstado(destino.name).c_str(),
                                          destino.num_options, &destino.options);
  }
  return escolherFilaCups(fila, d.n_, d.dests_);
}

// The highest job id of the queue, finished jobs included, or 0 when none is listed. It can serve
// as depoisDe in conferirTrabalhoCups: after 41, only jobs from 42 on are taken into account.
int ultimoTrabalhoCups(const std::string& fila) {
  cups_job_t* trabalhos = nullptr;
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila.c_str(), 0, CUPS_WHICHJOBS_ALL);
  int ultimo = 0;
  for (int i = 0; i < n; ++i) ultimo = std::max(ultimo, trabalhos[i].id);
  cupsFreeJobs(n, trabalhos);
  return ultimo;
}

// Polls the queue until the job with this title and an id above depoisDe completes, fails or
// outlasts the wait. Running out of time is not an error: the function returns normally with the
// job still pending. With esperaMs of 0 or less the queue is still looked at once; with 120 the
// looks come at about 0, 50, 100 and 150 ms.
void conferirTrabalhoCups(const std::string& fila, const std::string& titulo, int depoisDe, int esperaMs) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, esperaMs));
  const std::string documento = "O documento \"" + titulo + "\" não foi impresso na impressora \"" + fila + "\": ";
  for (;;) {
    cups_job_t* trabalhos = nullptr;
    // Finished jobs must be listed too, or one that completed before this look would seem never to
    // have existed.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &trabalhos, fila.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int estado = 0;
    for (int i = 0; i < n; ++i)
      if (trabalhos[i].id > depoisDe && trabalhos[i].title && titulo == trabalhos[i].title)
        estado = trabalhos[i].state;
    cupsFreeJobs(n, trabalhos);
    // IPP job states start at 3, so 0 can only mean that no job matched.
    if (estado == 0)
      throw EFilaCups(EFilaCups::TrabalhoNaoImpresso,
                      documento + "o serviço de impressão recusou o trabalho (o driver da fila não o aceita).");
    if (estado == IPP_JSTATE_CANCELED || estado == IPP_JSTATE_ABORTED || estado == IPP_JSTATE_STOPPED) {
      std::string motivo = mensagemDoEstado(fila);
      throw EFilaCups(EFilaCups::TrabalhoNaoImpresso,
                      documento + "o trabalho foi " +
                          (estado == IPP_JSTATE_STOPPED ? "parado" : "cancelado") + " pela fila" +
                          (motivo.empty() ? "" : " (" + motivo + ")") +
                          (estado == IPP_JSTATE_STOPPED ? "." : "; o driver da fila não imprime este documento."));
    }
    // Done, or still on its way: a stopped queue keeps it, a printer takes its time.
    if (estado == IPP_JSTATE_COMPLETED || std::chrono::steady_clock::now() >= limite) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Splits "TCP:host[:port]", with the prefix in either case: "tcp:balcao:9101" gives "balcao" and
// "9101", while "TCP:balcao" and "TCP:balcao:" both give port 9100. At most five characters are
// kept for the port, the length of 65535. On false, host and numero are left untouched.
bool enderecoDaPortaTCP(const std::string& porta, std::string& host, std::string& numero) {
  if (!startsWith(asciiUpper(porta), "TCP:")) return false;
  const std::string resto = porta.substr(4);
  const size_t dois = resto.find(':');
  host = resto.substr(0, dois);
  numero = dois == std::string::npos ? std::string() : resto.substr(dois + 1, 5);
  if (numero.empty()) numero = "9100";
  return true;
}

namespace {

// "socket://host[:port][/...][?...]" as host and port; false for another scheme.
bool enderecoDoSocket(const std::string& uri, std::string& host, std::string& numero) {
  if (!startsWith(asciiLower(uri), "socket://")) return false;
  std::string autoridade = uri.substr(9);
  autoridade = autoridade.substr(0, autoridade.find_first_of("/?"));
  const size_t dois = autoridade.rfind(':');
  host = autoridade.substr(0, dois);
  numero = dois == std::string::npos ? "9100" : autoridade.substr(dois + 1);
  return true;
}

// Compares the ports as numbers. A text that does not convert matches nothing, not even an
// identical text.
bool mesmaPorta(const std::string& a, const std::string& b) {
  long long x = 0, y = 0;
  return tryStrToInt(a, x) && tryStrToInt(b, y) && x == y;
}

}  // namespace

std::string escolherFilaDaPortaTCP(const std::string& porta, int quantidade, cups_dest_s* destinos) {
  std::string host, numero;
  if (!enderecoDaPortaTCP(porta, host, numero))
    throw EFilaCups(EFilaCups::NaoEncontrada, "A porta \"" + porta + "\" não é de uma impressora de rede.");
  for (int i = 0; i < quantidade; ++i) {
    const cups_dest_t& d = destinos[i];
    std::string h, n;
    if (!d.instance && enderecoDoSocket(opcao(d, "device-uri"), h, n) && equalsIgnoreCase(h, host) &&
        mesmaPorta(n, numero))
      return d.name;
  }
  const std::string endereco = "socket://" + host + ":" + numero;
  throw EFilaCups(EFilaCups::NaoEncontrada,
                  "O DANFCE sai por uma fila do CUPS, e nenhuma fila imprime na impressora de rede \"" + porta +
                      "\" deste caixa. Crie no CUPS uma fila com o driver da impressora e o endereço " + endereco +
                      " (veja \"Network thermal printers\" no README); o DANFCE passa a sair por ela.");
}

// The list is read inside the try because the constructor of Destinos is what reports a stopped
// service. That error is raised again with the same reason and the printer's address added; the
// others pass on as they are.
std::string filaCupsDaPortaTCP(const std::string& porta) {
  try {
    Destinos d;
    return escolherFilaDaPortaTCP(porta, d.n_, d.dests_);
  } catch (const EFilaCups& e) {
    if (e.motivo() != EFilaCups::ServicoParado) throw;
    // With the service down nothing is known of the queues: the shop may well
    // have the one the DANFCE needs. It is named by its address, no more.
    std::string host, numero;
    enderecoDaPortaTCP(porta, host, numero);
    throw EFilaCups(EFilaCups::ServicoParado, std::string(e.what()) +
                                                  " O DANFCE deste caixa sai pela fila do CUPS que imprime em socket://" +
                                                  host + ":" + numero + ".");
  }
}

}  // namespace talvora
