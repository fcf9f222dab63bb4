/*
 * Sends one HTTPS POST through libcurl's multi interface and turns the outcome into an answer or a
 * classified failure. Executar drives the transfer in its own loop; the callbacks run inside
 * curl_multi_perform on the same thread and share an EstadoPost with it. The loop ends when the
 * transfer finishes, on an abort, at the overall deadline or after too long a silence. Only then
 * are the failure, the phase and the message worked out, while the curl handles still exist.
 * Abortar reaches a running send through multi_, which is published and withdrawn under the mutex.
 */
#include "fiscal/services/curl_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <memory>
#include <string_view>

#include "fiscal/services/soap_texto.h"

namespace talvora::fiscal::http {

const std::string& agenteDoPrograma() {
  static const std::string agente = std::string("Talvora/") + TALVORA_VERSION;
  return agente;
}

namespace {

using Relogio = std::chrono::steady_clock;
using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using Multi = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;
using Cabecalhos = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// What the callbacks of one send share with its loop.
struct EstadoPost {
  const PedidoPost& pedido;
  ResultadoPost& resultado;
  Relogio::time_point ultimaAtividade = Relogio::now();
  // Starting at -1 makes the first progress report differ even when both counts are 0, so it
  // stamps the activity time.
  curl_off_t enviados = -1;
  curl_off_t recebidos = -1;
  bool cabecalhoRecebido = false;
  // Set before a callback stops the transfer over the size cap; classificar needs it to tell that
  // stop from any other write error.
  bool grande = false;
  std::string erroContexto;
  Relogio::time_point inicio = Relogio::now();
};

bool iniciarCurl() {
  // curl_global_init is not thread-safe: a function-local static runs it once.
  static const CURLcode iniciado = curl_global_init(CURL_GLOBAL_DEFAULT);
  return iniciado == CURLE_OK;
}

bool comecaSemCaixa(std::string_view texto, std::string_view prefixo) {
  if (texto.size() < prefixo.size()) return false;
  return std::equal(prefixo.begin(), prefixo.end(), texto.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
  });
}

// Returning fewer bytes than were given makes libcurl end the transfer with CURLE_WRITE_ERROR. The
// test comes before the append, so the body never grows past tamanhoMaximo.
size_t aoReceberCorpo(char* dados, size_t, size_t n, void* p) {
  auto* e = static_cast<EstadoPost*>(p);
  if (e->resultado.corpo.size() + n > e->pedido.tamanhoMaximo) {
    e->grande = true;
    return 0;
  }
  e->resultado.corpo.append(dados, n);
  return n;
}

size_t aoReceberCabecalho(char* dados, size_t, size_t n, void* p) {
  auto* e = static_cast<EstadoPost*>(p);
  std::string_view linha(dados, n);
  // The status line shows that an answer has begun; faseDe reports Fase::Leitura from then on.
  if (comecaSemCaixa(linha, "HTTP/")) e->cabecalhoRecebido = true;
  // A declared length beyond the cap is refused before a byte of the body is read.
  constexpr std::string_view kTamanho = "content-length:";
  if (comecaSemCaixa(linha, kTamanho)) {
    std::string_view valor = linha.substr(kTamanho.size());
    while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t')) valor.remove_prefix(1);
    unsigned long long tamanho = 0;
    auto [fim, erro] = std::from_chars(valor.data(), valor.data() + valor.size(), tamanho);
    // A number too big for 64 bits counts as over the cap. Text that is no number is let through
    // here, since aoReceberCorpo still counts the bytes that really arrive.
    if (erro == std::errc::result_out_of_range || (erro == std::errc() && tamanho > e->pedido.tamanhoMaximo)) {
      e->grande = true;
      return 0;
    }
  }
  return n;
}

int aoProgredir(void* p, curl_off_t, curl_off_t recebidos, curl_off_t, curl_off_t enviados) {
  auto* e = static_cast<EstadoPost*>(p);
  // libcurl also calls this while nothing moves, so the time is renewed only when a count changed.
  // Without that test a dead connection would look active for ever.
  if (recebidos != e->recebidos || enviados != e->enviados) {
    e->recebidos = recebidos;
    e->enviados = enviados;
    e->ultimaAtividade = Relogio::now();
  }
  return 0;
}

CURLcode aoPrepararTls(CURL*, void* contexto, void* p) {
  auto* e = static_cast<EstadoPost*>(p);
  const CertificadoCliente* c = e->pedido.certificado;
  // A CURLcode cannot carry the reason, so the text is kept for Executar to put in detalhe. An
  // empty text means that the context is ready.
  e->erroContexto = ossl::prepararContextoTls(static_cast<ssl_ctx_st*>(contexto), c ? c->cert : nullptr,
                                              c ? c->key : nullptr, c ? c->chain : std::vector<ossl::X509Ptr>{},
                                              e->pedido.verificarServidor, e->pedido.arquivoCA);
  return e->erroContexto.empty() ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

long versaoCurl(TSSLType tipo) {
  switch (tipo) {
    // The first flag sets the lowest version and the MAX flag the highest, so these three cases
    // pin exactly one version.
    case LT_TLSv1: return long{CURL_SSLVERSION_TLSv1_0} | long{CURL_SSLVERSION_MAX_TLSv1_0};
    case LT_TLSv1_1: return long{CURL_SSLVERSION_TLSv1_1} | long{CURL_SSLVERSION_MAX_TLSv1_1};
    case LT_TLSv1_2: return long{CURL_SSLVERSION_TLSv1_2} | long{CURL_SSLVERSION_MAX_TLSv1_2};
    // The best version both ends offer, TLS 1.2 at least: servers that take
    // only TLS 1.2 or 1.3 work.
    default: return CURL_SSLVERSION_TLSv1_2;
  }
}

// A byte already sent also counts: a loopback connection may be timed at 0 µs.
bool conectado(CURL* curl, bool seguro, const EstadoPost& e) {
  curl_off_t momento = 0;
  // For https the moment is the end of the TLS handshake, not of the TCP connection, so a
  // handshake that stalls still belongs to Fase::Conexao.
  curl_easy_getinfo(curl, seguro ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &momento);
  return momento > 0 || e.enviados > 0;
}

Falha classificar(CURLcode rc, CURL* curl, const EstadoPost& e) {
  switch (rc) {
    case CURLE_OK: return Falha::Nenhuma;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Falha::Resolucao;
    case CURLE_COULDNT_CONNECT: return Falha::Conexao;
    case CURLE_OPERATION_TIMEDOUT: return Falha::TempoEsgotado;
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verificacao = 0;
      // libcurl has one code for every refused server certificate; OpenSSL's verify result
      // separates an authority that is not trusted from the other causes.
      curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verificacao);
      return ossl::erroDeAutoridade(verificacao) ? Falha::AutoridadeNaoConfiavel : Falha::CertificadoServidor;
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED: return Falha::Tls;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return Falha::Queda;
    case CURLE_WRITE_ERROR: return e.grande ? Falha::RespostaGrande : Falha::Outra;
    default: return Falha::Outra;
  }
}

// Tells how far the exchange got, which a caller needs to judge whether the server may have the
// whole request. With a body of 5000 bytes, 3000 uploaded gives Envio; all 5000 uploaded and no
// status line yet gives Recebimento.
Fase faseDe(CURL* curl, bool seguro, const EstadoPost& e) {
  if (!conectado(curl, seguro, e)) return Fase::Conexao;
  if (e.cabecalhoRecebido) return Fase::Leitura;
  curl_off_t enviados = 0;
  curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &enviados);
  return enviados < static_cast<curl_off_t>(e.pedido.corpo.size()) ? Fase::Envio : Fase::Recebimento;
}

void acrescentarCabecalho(Cabecalhos& lista, const std::string& linha) {
  curl_slist* nova = curl_slist_append(lista.get(), linha.c_str());
  if (!nova) throw std::bad_alloc();
  // Appending returns the head of the same list, so the old pointer must be let go first: reset()
  // would otherwise free the nodes just extended. On failure the list is untouched and still
  // owned.
  lista.release();
  lista.reset(nova);
}

void configurar(CURL* c, const PedidoPost& p, EstadoPost& e, curl_slist* cabecalhos, char* erro) {
  curl_easy_setopt(c, CURLOPT_URL, p.url.c_str());
  // Fiscal documents (a consumer's CPF among their data) and the authority's
  // answers go only over TLS: an http address fails here whatever gave it.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so the request must outlive the transfer. The explicit size
  // lets the body hold zero bytes.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, p.corpo.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.corpo.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabecalhos);
  curl_easy_setopt(c, CURLOPT_USERAGENT, p.agente.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, aoReceberCorpo);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &e);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, aoReceberCabecalho);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &e);
  // Progress calls are off by default. Without them ultimaAtividade would stand still and the
  // inactivity limit would cut transfers that are moving.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, aoProgredir);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &e);
  // Zero would mean libcurl's own default of 300 seconds, hence the minimum of 1.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, std::max(p.tempoConexaoMs, 1L));
  curl_easy_setopt(c, CURLOPT_SSLVERSION, versaoCurl(p.versaoTls));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, p.verificarServidor ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, p.verificarServidor ? 2L : 0L);
  // The trusted roots are put into the TLS context by aoPrepararTls, so a machine
  // without libcurl's bundle file still verifies against the configured one.
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, aoPrepararTls);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &e);
  if (!p.proxy.empty()) {
    curl_easy_setopt(c, CURLOPT_PROXY, p.proxy.c_str());
    if (!p.proxyUsuario.empty()) {
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, p.proxyUsuario.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, p.proxySenha.c_str());
    }
  }
}

}  // namespace

// The wake-up ends a poll that could otherwise sleep for up to a second. The lock keeps the multi
// handle alive during the call, as Executar withdraws it under the same mutex before destroying
// it. An abort that comes during set-up, before multi_ is published, is not lost: the loop finds
// the flag after its first perform.
void PostHttp::Abortar() {
  std::lock_guard<std::mutex> lock(mutex_);
  abortar_ = true;
  if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// Transport failures come back in falha; running out of memory during set-up throws
// std::bad_alloc. An HTTP error status is no failure here: a complete answer with status 500
// returns Falha::Nenhuma, the status and its body, and the caller must look at status.
ResultadoPost PostHttp::Executar(const PedidoPost& p) {
  ResultadoPost r;
  const bool seguro = comecaSemCaixa(p.url, "https:");
  // Refused up front, because versaoCurl would turn these into its default of TLS 1.2 or later
  // instead of the protocol asked for.
  if (seguro && (p.versaoTls == LT_SSLv2 || p.versaoTls == LT_SSLv3 || p.versaoTls == LT_SSHv2)) {
    r.falha = Falha::VersaoTls;
    r.detalhe = ossl::versaoTexto() + " não oferece o protocolo pedido";
    return r;
  }
  if (!iniciarCurl()) {
    r.falha = Falha::Outra;
    r.detalhe = "curl_global_init falhou";
    return r;
  }
  Cabecalhos cabecalhos(nullptr, curl_slist_free_all);
  for (const auto& linha : p.cabecalhos) acrescentarCabecalho(cabecalhos, linha);
  // A name without a value removes a header that libcurl adds by itself. "Expect: 100-continue"
  // would make a large body wait for the server's go-ahead.
  acrescentarCabecalho(cabecalhos, "Expect:");
  acrescentarCabecalho(cabecalhos, "Accept:");
  EstadoPost e{p, r, Relogio::now(), -1, -1, false, false, {}};
  char erro[CURL_ERROR_SIZE] = {};
  // Declared last, so they go first: nothing they point to dies before them.
  Easy easy(curl_easy_init(), curl_easy_cleanup);
  Multi multi(curl_multi_init(), curl_multi_cleanup);
  if (!easy || !multi) throw std::bad_alloc();
  configurar(easy.get(), p, e, cabecalhos.get(), erro);
  // Drops what an earlier send may have left, so that the texts taken after the loop belong to
  // this one.
  ossl::retirarErroChaveExterna();
  ossl::retirarCertificadoRecusado();
  curl_multi_add_handle(multi.get(), easy.get());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = multi.get();
  }

  bool estavaConectado = false;
  int rodando = 1;
  while (true) {
    curl_multi_perform(multi.get(), &rodando);
    // Tested before the end of the transfer, so an abort that arrives as the answer completes is
    // still reported as Abortada.
    if (abortar_) {
      r.falha = Falha::Abortada;
      break;
    }
    if (!rodando) break;
    // libcurl's own time-out covers connecting; after that, silence is measured
    // from the last byte that moved, so a slow but living answer is not cut.
    const auto agora = Relogio::now();
    const auto fim = e.inicio + std::chrono::milliseconds(std::max(p.tempoTotalMs, 1L));
    if (agora >= fim) {
      r.falha = Falha::TempoEsgotado;
      break;
    }
    // Rounded up, so the loop does not wake just short of the deadline and spin. With 18000 ms
    // left the wait is 1000; if the silence limit is 300 ms away, it drops to 300 below.
    long esperaMs = std::clamp<long>(
        static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(fim - agora).count()), 1, 1000);
    if (conectado(easy.get(), seguro, e)) {
      // The silence clock starts when the connection is first seen, or the time spent on
      // connecting would count against tempoInatividadeMs.
      if (!estavaConectado) e.ultimaAtividade = agora;
      estavaConectado = true;
      const auto limite = e.ultimaAtividade + std::chrono::milliseconds(p.tempoInatividadeMs);
      if (agora >= limite) {
        r.falha = Falha::TempoEsgotado;
        break;
      }
      const auto resta = std::chrono::ceil<std::chrono::milliseconds>(limite - agora).count();
      esperaMs = std::clamp<long>(static_cast<long>(resta), 1, esperaMs);
    }
    // Returns early when a socket has something to do or Abortar wakes it.
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(esperaMs), nullptr);
  }

  CURLcode rc = CURLE_OK;
  // A failure set by the loop stands and rc stays CURLE_OK, which is how the messages below tell
  // the loop's own time-outs from libcurl's.
  if (r.falha == Falha::Nenhuma) {
    int restantes = 0;
    if (CURLMsg* msg = curl_multi_info_read(multi.get(), &restantes); msg && msg->msg == CURLMSG_DONE)
      rc = msg->data.result;
    r.falha = classificar(rc, easy.get(), e);
  }
  r.fase = faseDe(easy.get(), seguro, e);
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &r.status);
  long erroSo = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_OS_ERRNO, &erroSo);
  r.erroSistema = static_cast<int>(erroSo);
  if (r.falha == Falha::Abortada)
    r.detalhe = "envio abortado";
  else if (r.falha == Falha::TempoEsgotado && rc == CURLE_OK)
    r.detalhe = Relogio::now() >= e.inicio + std::chrono::milliseconds(std::max(p.tempoTotalMs, 1L))
                    ? "chamada inteira passou de " + std::to_string(p.tempoTotalMs) + " ms"
                    : "nenhum dado em " + std::to_string(p.tempoInatividadeMs) + " ms";
  else if (r.falha == Falha::RespostaGrande)
    r.detalhe = "resposta maior que " + std::to_string(p.tamanhoMaximo) + " bytes";
  else if (!e.erroContexto.empty())
    r.detalhe = e.erroContexto;
  else if (rc != CURLE_OK)
    r.detalhe = erro[0] ? erro : curl_easy_strerror(rc);
  // A client key on a card that could not sign the handshake says why.
  if (std::string cartao = ossl::retirarErroChaveExterna(); !cartao.empty() && r.falha != Falha::Nenhuma) {
    // The text is copied into detalhe before it is moved into cartao. A refusal by the server,
    // handled next, wraps this result in turn.
    r.detalhe = cartao + " (" + r.detalhe + ")";
    r.cartao = std::move(cartao);
  }
  // The server's alert says the client's certificate was the cause, whether
  // it came within the handshake (TLS 1.2) or after it (TLS 1.3).
  if (std::string recusa = ossl::retirarCertificadoRecusado(); !recusa.empty() && r.falha != Falha::Nenhuma) {
    // Replaces the class found so far, because a refused client certificate can surface as a TLS
    // error or as a dropped connection.
    r.falha = Falha::CertificadoRecusado;
    r.detalhe = "certificado do cliente recusado pelo servidor: " + recusa + " (" + r.detalhe + ")";
    r.certificadoRecusado = std::move(recusa);
  }
  // Whoever reads a refusal must learn whose certificate it was.
  if (r.falha == Falha::AutoridadeNaoConfiavel || r.falha == Falha::CertificadoServidor)
    r.detalhe = "Certificado do servidor " + DecomporEnderecoUrl(p.url).Host + " recusado: " + r.detalhe;
  // Part of an answer may have arrived before the failure; it is dropped so that it cannot pass
  // for a whole one. The status and phase stay.
  if (r.falha != Falha::Nenhuma) r.corpo.clear();

  {
    std::lock_guard<std::mutex> lock(mutex_);
    // From here Abortar no longer touches the handle, which is destroyed on return. Clearing the
    // flag keeps this send's abort from stopping the next one.
    multi_ = nullptr;
    abortar_ = false;
  }
  // The handles must be separated before either is cleaned up, and the destructors run right after
  // the return.
  curl_multi_remove_handle(multi.get(), easy.get());
  return r;
}

}  // namespace talvora::fiscal::http
