// The HTTP adapter the program selects (httpWinHttp, and httpWinINet, which uses
// the same request object): it copies the facade's settings into its request
// object before each send and turns every failure into one "Erro Interno" text.
#pragma once

#include <memory>
#include <optional>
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

// The parts of a TextoErroInterno text, for callers that word a failed send
// for the user; nullopt for any other text.
struct TErroInterno {
  int interno = 0;
  int http = 0;
  std::string url;
  std::string causa;
};
std::optional<TErroInterno> LerTextoErroInterno(const std::string& texto);

// Where a shop puts the authority's chain of certificates, as the settings name it.
inline constexpr const char* kTextoCadeiaCA =
    "Informe a cadeia de certificados da SEFAZ (ICP-Brasil) em \"Cadeia de certificados da SEFAZ (CA)\" "
    "(Configurações > Config NFe/NFCe > Pastas).";

// Raises the end of an exchange that brought no answer: `r` failed, or its
// HTTP status is no answer. EOrvaDFeSemConexao (an EOrvaDFeNaoEnviado) when
// the request never left (the server not found or not listening, the secure
// channel refused, the address not https); EOrvaDFeSemResposta when it may have (a time-out, the
// connection dropped, an answer cut short or too large, a status that is no
// answer). The text is the shop's; `textoInterno` (TextoErroInterno's), the
// transport's own words, goes to the log (stderr) only.
[[noreturn]] void LevantarFalhaDeEnvio(const http::ResultadoPost& r, const std::string& url,
                                       const std::string& textoInterno);

}  // namespace talvora::fiscal
