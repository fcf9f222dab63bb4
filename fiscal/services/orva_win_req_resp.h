// The request objects of the HTTPS transport: one SOAP POST with the settings and
// result codes of the platform's HTTP services (WinHTTP). libcurl does the work;
// failures keep WinHTTP's error codes and texts, which support staff and the
// logs of earlier versions know.
#pragma once

#include <stdexcept>
#include <string>

#include "fiscal/services/curl_post.h"
#include "fiscal/services/ssl_types.h"

namespace talvora::fiscal {

// The platform's codes of what ended a send: the server's certificate from
// an authority this machine does not trust, or not valid for it (expired,
// another host's); the secure channel refused (an old TLS version); no
// answer in time, a name not resolved, a connection that failed.
inline constexpr int kErroAutoridadeNaoConfiavel = 12045;
inline constexpr int kErroCertificadoDoServidor = 12175;
inline constexpr int kErroCanalSeguro = 12157;
inline constexpr int kErroTempoEsgotado = 12002;
inline constexpr int kErroNomeNaoResolvido = 12007;
inline constexpr int kErroConexaoFalhou = 12029;

struct CertContext;

class EOrvaWinReqResp : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TOrvaWinReqResp {
 public:
  TOrvaWinReqResp() = default;
  virtual ~TOrvaWinReqResp() = default;
  TOrvaWinReqResp(const TOrvaWinReqResp&) = delete;
  TOrvaWinReqResp& operator=(const TOrvaWinReqResp&) = delete;

  virtual std::string ClassName() const { return "TOrvaWinReqResp"; }

  // Not owned; presented only on https.
  const talvora::fiscal::CertContext* CertContext = nullptr;
  bool EncodeDataToUTF8 = false;
  std::string SOAPAction;
  std::string MimeType = "application/soap+xml";
  std::string Charsets = "utf-8";
  std::string Data;
  std::string ProxyHost, ProxyPass, ProxyPort, ProxyUser;
  TSSLType SSLType = LT_all;
  // Milliseconds for each phase (connecting, and each silence while sending or
  // receiving); 0 or less leaves the platform's 60 s to connect and 30 s per gap.
  int TimeOut = 0;
  // The whole call, in milliseconds (http::PedidoPost::tempoTotalMs).
  long TempoTotal = kTempoTotalDaChamadaMs;
  std::string Url;
  // The server's certificate is checked unless this is set; the roots of
  // ArquivoCertificadosCA are trusted beside the system's.
  bool IgnorarCertificadoServidor = false;
  std::string ArquivoCertificadosCA;
  // An answer beyond this is refused (12184) rather than read into memory.
  size_t TamanhoMaximoResposta = http::kTamanhoMaximoResposta;

  int InternalErrorCode() const { return FInternalErrorCode; }
  int HTTPResultCode() const { return FHTTPResultCode; }
  // How the last exchange ended (its answer's body left out): what a failure
  // means for the request, sent or not.
  const http::ResultadoPost& UltimoResultado() const { return FResultado; }

  // "Erro: " + code, and " - " + its text when one is known.
  virtual std::string MensagemDeErro(int code) const;
  // Takes the last error of the exchange, and its HTTP status when a request was made.
  virtual void AtualizarCodigosDeErro(bool comRequisicao);
  virtual void Execute(std::string& Resp);
  virtual void Abort() {}

  // Data := DataMsg (already the bytes to send), then the exchange.
  void Execute(const std::string& DataMsg, std::string& Resp);

 protected:
  int FUltimoErro = 0;  // the exchange's last error code, as the platform's thread-wide one
  int FInternalErrorCode = 0;
  int FHTTPResultCode = 0;
  http::ResultadoPost FResultado;
};

class TOrvaWinHTTPReqResp : public TOrvaWinReqResp {
 public:
  TOrvaWinHTTPReqResp() = default;
  ~TOrvaWinHTTPReqResp() override;

  std::string ClassName() const override { return "TOrvaWinHTTPReqResp"; }
  void AtualizarCodigosDeErro(bool comRequisicao) override;
  using TOrvaWinReqResp::Execute;
  void Execute(std::string& Resp) override;
  // From any thread: the running exchange ends at once with "Conexão foi abortada".
  void Abort() override;

 private:
  [[noreturn]] void Falhar(const http::ResultadoPost& r);

  http::PostHttp fPost;
  long fStatus = 0;
};

}  // namespace talvora::fiscal
