/*
 * Hands one finished message to an SMTP server through libcurl, blocking until the exchange ends.
 * enviarSmtp builds the recipient list and sets the options on a fresh handle; curl_easy_perform
 * then pulls the text through lerMensagem, which keeps its place in a Leitura. Failures libcurl
 * reports come back in the result's detalhe, not as exceptions.
 */
#include "fiscal/services/curl_smtp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace talvora::fiscal::smtp {

namespace {

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Lista = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

bool iniciarCurlSmtp() {
  // curl_global_init is not thread-safe: a function-local static runs it once.
  static const CURLcode iniciado = curl_global_init(CURL_GLOBAL_DEFAULT);
  return iniciado == CURLE_OK;
}

// Refers to the caller's text without copying it, so that text must outlive the transfer.
struct Leitura {
  const std::string& texto;
  size_t posicao = 0;
};

// With 10 bytes left and room for 16 it copies 10; the next call returns 0, which libcurl takes as
// the end of the upload.
size_t lerMensagem(char* destino, size_t tamanho, size_t n, void* p) {
  auto* l = static_cast<Leitura*>(p);
  const size_t parte = std::min(tamanho * n, l->texto.size() - l->posicao);
  std::memcpy(destino, l->texto.data() + l->posicao, parte);
  l->posicao += parte;
  return parte;
}

// An address as the envelope wants it: <addr>.
std::string envelope(const std::string& endereco) {
  return !endereco.empty() && endereco.front() == '<' ? endereco : "<" + endereco + ">";
}

}  // namespace

ResultadoSmtp enviarSmtp(const PedidoSmtp& pedido) {
  ResultadoSmtp r;
  if (!iniciarCurlSmtp()) {
    r.detalhe = "libcurl não iniciou";
    return r;
  }
  Easy c(curl_easy_init(), &curl_easy_cleanup);
  if (!c) {
    r.detalhe = "libcurl não iniciou";
    return r;
  }
  Lista rcpt(nullptr, &curl_slist_free_all);
  for (const std::string& d : pedido.destinatarios) {
    // libcurl copies the string, so the temporary may die here. On failure the old list stays with
    // rcpt, which frees it.
    curl_slist* nova = curl_slist_append(rcpt.get(), envelope(d).c_str());
    if (!nova) {
      r.detalhe = "sem memória";
      return r;
    }
    (void)rcpt.release();
    // From the second recipient on, nova is the head rcpt already held; without the release before
    // it, this reset would free the list just extended.
    rcpt.reset(nova);
  }
  char erro[CURL_ERROR_SIZE] = {};
  Leitura leitura{pedido.mensagem};
  const std::string url =
      std::string(pedido.tlsImplicito ? "smtps://" : "smtp://") + pedido.servidor + ":" + pedido.porta;
  const std::string remetente = envelope(pedido.remetente);
  CURL* e = c.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(pedido.exigirTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  if (!pedido.arquivoCA.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, pedido.arquivoCA.c_str());
  if (!pedido.usuario.empty()) {
    curl_easy_setopt(e, CURLOPT_USERNAME, pedido.usuario.c_str());
    curl_easy_setopt(e, CURLOPT_PASSWORD, pedido.senha.c_str());
  }
  curl_easy_setopt(e, CURLOPT_MAIL_FROM, remetente.c_str());
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, rcpt.get());
  curl_easy_setopt(e, CURLOPT_READFUNCTION, &lerMensagem);
  curl_easy_setopt(e, CURLOPT_READDATA, &leitura);
  curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(pedido.mensagem.size()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, pedido.tempoConexaoMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, pedido.tempoTotalMs);
  const CURLcode res = curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.respostaServidor);
  r.ok = res == CURLE_OK;
  // libcurl may leave the buffer empty, so the general text for the code stands in.
  if (!r.ok) r.detalhe = *erro ? erro : curl_easy_strerror(res);
  return r;
}

}  // namespace talvora::fiscal::smtp
