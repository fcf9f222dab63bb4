// The HTTP adapter the program selects (httpWinHttp, and httpWinINet, which uses
// the same request object): it copies the facade's settings into its request
// object before each send, and raises a failed exchange as what it means for
// the request, in the shop's words (LevantarFalhaDeEnvio), its "Erro Interno"
// text going to the log.
#pragma once

#include <memory>
#include <string>

#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_win_req_resp.h"

namespace talvora::fiscal {

class TDFeHttpWinHttp : public TDFeSSLHttpClass {
 public:
  explicit TDFeHttpWinHttp(TDFeSSL& ssl);
  ~TDFeHttpWinHttp() override;

  std::string ClassName() const override { return "TDFeHttpWinHttp"; }
  int GetHTTPResultCode() override { return FWinHTTPReqResp->HTTPResultCode(); }
  int GetInternalErrorCode() override { return FWinHTTPReqResp->InternalErrorCode(); }
  void ConfigurarHTTP(const std::string& url, const std::string& soapAction, const std::string& mimeType) override;
  std::unique_ptr<TDFeSSLHttpClass> Create(TDFeSSL& ssl) const override;
  std::string Enviar(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                     const std::string& mimeType) override;
  void Abortar() override { FWinHTTPReqResp->Abort(); }

  TOrvaWinReqResp& WinHTTPReqResp() { return *FWinHTTPReqResp; }

 private:
  std::unique_ptr<TOrvaWinReqResp> FWinHTTPReqResp;
};

// "Erro Interno: %d\r\nErro HTTP: %d\r\nURL: %s" + "\r\n" + cause: how every HTTP
// adapter writes a failed send to the log.
std::string TextoErroInterno(int internalErrorCode, int httpResultCode, const std::string& url,
                             const std::string& causa);

// Raises the end of an exchange that brought no answer: `r` failed, or its
// HTTP status is no answer. EOrvaDFeSemConexao (an EOrvaDFeNaoEnviado) when
// the request never left because the server could not be reached (not found,
// not listening, the secure channel refused); EOrvaDFeConfiguracao when a
// setting of the shop stopped it (the address not https, the server's
// certificate from an authority the settings' chain does not hold, the
// shop's certificate refused by the server's TLS alert);
// EOrvaDFeSemResposta when it may have left (a time-out, the connection
// dropped, an answer cut short or too large, a status that is no answer).
// The text is the shop's; `textoInterno` (TextoErroInterno's), the
// transport's own words, goes to the log (stderr) only.
[[noreturn]] void LevantarFalhaDeEnvio(const http::ResultadoPost& r, const std::string& url,
                                       const std::string& textoInterno);

}  // namespace talvora::fiscal
