// The only place that asks CUPS about its queues.
#include "platform/filas_cups.h"

#include <cups/cups.h>

#include "platform/text.h"

namespace talvora {

namespace {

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

std::string opcao(const cups_dest_t& d, const char* nome) {
  const char* v = cupsGetOption(nome, d.num_options, d.options);
  return v ? trim(v) : std::string();
}

// Stopped: the printer state 5, or the "paused" reason cupsdisable sets.
bool parada(const cups_dest_t& d) {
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

std::vector<std::string> filasCups() {
  Destinos d;
  std::vector<std::string> nomes;
  for (int i = 0; i < d.n_; ++i)
    if (!d.dests_[i].instance) nomes.emplace_back(d.dests_[i].name);
  return nomes;
}

std::string filaCupsPadrao() {
  Destinos d;
  for (int i = 0; i < d.n_; ++i)
    if (d.dests_[i].is_default) return d.dests_[i].name;
  return {};
}

std::string TFilaCups::avisoDeEspera(const std::string& documento) const {
  if (!parada) return {};
  return "A impressora \"" + nome + "\" está parada" + (motivo.empty() ? "" : " (" + motivo + ")") +
         ": o documento " + (documento.empty() ? "" : "\"" + documento + "\" ") +
         "ficou na fila e será impresso quando a impressora for reativada.";
}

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

TFilaCups conferirFilaCups(const std::string& fila) {
  Destinos d;
  for (int i = 0; i < d.n_; ++i) {
    cups_dest_t& destino = d.dests_[i];
    if (destino.instance || !equalsIgnoreCase(destino.name, fila)) continue;
    if ((opcao(destino, "printer-is-accepting-jobs") == "false" || parada(destino)) &&
        opcao(destino, "printer-state-message").empty())
      destino.num_options = cupsAddOption("printer-state-message", mensagemDoEstado(destino.name).c_str(),
                                          destino.num_options, &destino.options);
  }
  return escolherFilaCups(fila, d.n_, d.dests_);
}

}  // namespace talvora
