/*
 * Sends the support service's requests over HTTP and turns its short text answers into user
 * messages or a yes/no. The ticket calls share postar, which builds the form and handles a failed
 * request; the version file is fetched directly, so its EHttpFalha reaches the caller.
 */
#include "app/cliente_rest.h"

#include <utility>

#include "app/http_cliente.h"
#include "platform/errors.h"

namespace talvora::app {
namespace {

OpcoesHttp opcoes(const ConfigSuporte& config) {
  return {"application/json, text/plain; q=0.9, text/html;q=0.8,", "UTF-8, *;q=0.8", config.tempoConexaoMs,
          config.tempoLimiteMs};
}

}  // namespace

ClienteREST::ClienteREST(ConfigSuporte config) : config_(std::move(config)) {}

std::string ClienteREST::lerJsonVersaoONLINE() const {
  return httpGet(config_.servidorVersao + "/update.json", opcoes(config_)).corpo;
}

std::string ClienteREST::postar(const std::string& caminho, const std::string& cnpj,
                                const std::string* problema) const {
  // A null `problema` leaves the field out of the form; an empty text is still sent.
  CamposFormulario campos{{"cnpj", cnpj}};
  if (problema) campos.emplace_back("problema", *problema);
  try {
    return httpPostFormulario(config_.servidorChamados + caminho, campos, opcoes(config_)).corpo;
  } catch (const EHttpFalha&) {
    // No network or no server: the user sees nothing and may try again.
    Abort();
  }
}

std::string ClienteREST::abrirChamado(const std::string& cnpj, const std::string& problema) const {
  const std::string resposta = postar("/api/qemo/abrirChamado", cnpj, &problema);
  // Any answer but these two codes, an empty body included, becomes the failure message.
  if (resposta == "100") return kChamadoAberto;
  if (resposta == "101") return kChamadoJaAberto;
  return kChamadoFalhou;
}

bool ClienteREST::temChamadoAberto(const std::string& cnpj) const {
  // Here "100" means a ticket is already open, while abrirChamado reads it as one just opened.
  return postar("/api/qemo/verificaChamado", cnpj, nullptr) == "100";
}

std::string ClienteREST::comandoREST_SQL(const std::string& cnpj) const {
  return postar("/api/qemo/comandoSQL", cnpj, nullptr);
}

}  // namespace talvora::app
