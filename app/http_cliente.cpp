/*
 * Sends GET and form POST requests through libcurl and returns the server's status and body. Each
 * request opens its own handle with novaSessao, sets its method or body, then passes the handle to
 * executar, which adds the shared options, runs the transfer and turns a curl failure into
 * EHttpFalha. Handles, header lists and escaped text sit in unique_ptrs with curl's own free
 * functions, so an exception on the way leaks none of them.
 */
#include "app/http_cliente.h"

#include <curl/curl.h>

#include <memory>

#include "platform/text.h"

namespace talvora::app {
namespace {

using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using ListaCabecalhos = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;
using TextoCurl = std::unique_ptr<char, decltype(&curl_free)>;

Curl novaSessao() {
  // curl_global_init is not thread-safe: a function-local static runs it once.
  static const CURLcode iniciado = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (iniciado != CURLE_OK) throw EHttpFalha(curl_easy_strerror(iniciado));
  Curl curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw EHttpFalha("curl_easy_init failed");
  return curl;
}

// curl passes 1 as the unnamed second argument, so tamanho is the byte count. Returning any other
// count would make curl abort the transfer.
size_t acrescentar(char* dados, size_t, size_t tamanho, void* destino) {
  static_cast<std::string*>(destino)->append(dados, tamanho);
  return tamanho;
}

void acrescentarCabecalho(ListaCabecalhos& lista, const std::string& linha) {
  curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
  if (!nova) throw EHttpFalha("out of memory");
  // Appending to a non-empty list returns the same head, so reset alone would free the list just
  // extended; until the null check passes, lista still owns the old one.
  lista.release();
  lista.reset(nova);
}

bool enderecoSeguro(const std::string& url) { return asciiLower(url).rfind("https://", 0) == 0; }

RespostaHttp executar(CURL* curl, const std::string& url, const OpcoesHttp& opcoes, ListaCabecalhos cabecalhos) {
  if (!opcoes.accept.empty()) acrescentarCabecalho(cabecalhos, "Accept: " + opcoes.accept);
  if (!opcoes.acceptCharset.empty()) acrescentarCabecalho(cabecalhos, "Accept-Charset: " + opcoes.acceptCharset);
  RespostaHttp resposta;
  char erro[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, cabecalhos.get());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, enderecoSeguro(url) ? "https" : "http,https");
  if (!opcoes.arquivoCA.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, opcoes.arquivoCA.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, opcoes.tempoConexaoMs);
  // Covers the whole transfer, connection and redirects included.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, opcoes.tempoTotalMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, acrescentar);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &resposta.corpo);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, erro);
  const CURLcode rc = curl_easy_perform(curl);
  // The buffer and the header list die with this call; the handle may not keep them.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  // erro starts empty and curl fills it only when it has details, hence the fallback text. A 404
  // or 500 still gives CURLE_OK here.
  if (rc != CURLE_OK) throw EHttpFalha(url + ": " + (erro[0] ? erro : curl_easy_strerror(rc)));
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resposta.status);
  return resposta;
}

// Percent-encodes one name or value: "a b&c" becomes "a%20b%26c", so the separators added by the
// caller stay unambiguous.
std::string codificar(CURL* curl, const std::string& texto) {
  TextoCurl codificado(curl_easy_escape(curl, texto.data(), static_cast<int>(texto.size())), curl_free);
  if (!codificado) throw EHttpFalha("out of memory");
  return codificado.get();
}

}  // namespace

RespostaHttp httpGet(const std::string& url, const OpcoesHttp& opcoes) {
  Curl curl = novaSessao();
  curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
  return executar(curl.get(), url, opcoes, ListaCabecalhos(nullptr, curl_slist_free_all));
}

RespostaHttp httpPostFormulario(const std::string& url, const CamposFormulario& campos, const OpcoesHttp& opcoes) {
  Curl curl = novaSessao();
  std::string corpo;
  for (const auto& [nome, valor] : campos) {
    if (!corpo.empty()) corpo += '&';
    corpo += codificar(curl.get(), nome) + '=' + codificar(curl.get(), valor);
  }
  // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once.
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(curl.get(), CURLOPT_COPYPOSTFIELDS, corpo.c_str());
  ListaCabecalhos cabecalhos(nullptr, curl_slist_free_all);
  acrescentarCabecalho(cabecalhos, "Content-Type: application/x-www-form-urlencoded");
  return executar(curl.get(), url, opcoes, std::move(cabecalhos));
}

}  // namespace talvora::app
