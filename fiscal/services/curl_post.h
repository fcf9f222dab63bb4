// Our one door to libcurl in the fiscal services: one HTTP/1.1 POST over TLS
// (https only) on a fresh connection, with the client certificate handed to the TLS layer in memory,
// time-outs per phase and one for the whole exchange, an abort that may come
// from another thread, a cap on the answer's size, and failures sorted by kind
// and by the phase they happened in, so each HTTP adapter can word them as its
// platform did.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "fiscal/services/openssl_crypto.h"
#include "fiscal/services/ssl_types.h"

namespace talvora::fiscal::http {

// Far above any answer of a tax authority; a server that sends more is broken or
// hostile, and reading on would only exhaust memory.
inline constexpr size_t kTamanhoMaximoResposta = size_t{64} << 20;

struct CertificadoCliente {
  ossl::X509Ptr cert;
  ossl::PKeyPtr key;
  std::vector<ossl::X509Ptr> chain;
};

// How every request of the fiscal services names its sender: the program and
// its version ("Talvora/1.0.0.1"), never a library it does not use.
const std::string& agenteDoPrograma();

struct PedidoPost {
  std::string url;
  // "Nome: valor" lines, sent as given; libcurl's own Accept and Expect are left out.
  std::vector<std::string> cabecalhos;
  std::string corpo;
  std::string agente = agenteDoPrograma();
  // Presented on https only; not owned.
  const CertificadoCliente* certificado = nullptr;
  TSSLType versaoTls = LT_all;
  // Chain, dates and host name of the server's certificate, against the system's
  // roots plus `arquivoCA`.
  bool verificarServidor = true;
  std::string arquivoCA;
  // "host" or "host:porta"; empty leaves the proxy of the environment variables.
  std::string proxy;
  std::string proxyUsuario, proxySenha;
  // Resolving, connecting and the TLS handshake together.
  long tempoConexaoMs = 60000;
  // The longest silence allowed while sending or receiving.
  long tempoInatividadeMs = 30000;
  // The whole exchange, from its start: a server that answers a byte at a
  // time never holds a send past it.
  long tempoTotalMs = kTempoTotalDaChamadaMs;
  size_t tamanhoMaximo = kTamanhoMaximoResposta;
};

enum class Falha {
  Nenhuma,
  Resolucao,
  Conexao,
  Tls,
  // The server's certificate: an issuer not trusted, or a bad date, name or use.
  AutoridadeNaoConfiavel,
  CertificadoServidor,
  // The TLS version asked for is one the TLS library no longer offers.
  VersaoTls,
  // The server refused the client's certificate (its TLS alert says so):
  // however far the exchange seemed to get, it read nothing of the request.
  CertificadoRecusado,
  TempoEsgotado,
  Queda,
  Abortada,
  RespostaGrande,
  Outra,
};

// How far the exchange got: connecting (with the handshake), sending the request,
// waiting for the answer's head, reading its body.
enum class Fase { Conexao, Envio, Recebimento, Leitura };

struct ResultadoPost {
  Falha falha = Falha::Nenhuma;
  Fase fase = Fase::Conexao;
  long status = 0;  // 0 when no answer arrived
  std::string corpo{};
  int erroSistema = 0;  // errno of the socket call that failed, 0 when none did
  std::string detalhe{};  // the failure in libcurl's and OpenSSL's words
  // What the card holding the client's key said when it could not sign the
  // handshake, in the shop's words; empty when no card failed.
  std::string cartao{};
  // Why the server refused the client's certificate, in the shop's words
  // (CertificadoRecusado); empty otherwise.
  std::string certificadoRecusado{};
  bool ok() const { return falha == Falha::Nenhuma; }
};

// One send at a time per object; Abortar may come from any thread.
class PostHttp {
 public:
  PostHttp() = default;
  PostHttp(const PostHttp&) = delete;
  PostHttp& operator=(const PostHttp&) = delete;

  ResultadoPost Executar(const PedidoPost& pedido);
  // Ends a running send at once; one that has not begun yet ends likewise as it
  // begins (the caller may lose the race with the start of its own worker).
  void Abortar();

 private:
  std::mutex mutex_;
  void* multi_ = nullptr;  // the running send's multi handle, for its wake-up
  std::atomic<bool> abortar_{false};
};

}  // namespace talvora::fiscal::http
