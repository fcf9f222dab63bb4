#include "fiscal/services/ssl_http_winhttp.h"

#include "fiscal/common/dfe_exception.h"

namespace talvora::fiscal {

std::string TextoErroInterno(int internalErrorCode, int httpResultCode, const std::string& url,
                             const std::string& causa) {
  return "Erro Interno: " + std::to_string(internalErrorCode) + "\r\nErro HTTP: " + std::to_string(httpResultCode) +
         "\r\nURL: " + url + "\r\n" + causa;
}

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL& ssl)
    : TDFeSSLHttpClass(ssl), FWinHTTPReqResp(std::make_unique<TOrvaWinHTTPReqResp>()) {}

TDFeHttpWinHttp::~TDFeHttpWinHttp() = default;

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpWinHttp::Create(TDFeSSL& ssl) const {
  return std::make_unique<TDFeHttpWinHttp>(ssl);
}

void TDFeHttpWinHttp::ConfigurarHTTP(const std::string& url, const std::string& soapAction,
                                     const std::string& mimeType) {
  TOrvaWinReqResp& r = *FWinHTTPReqResp;
  r.CertContext = FpDFeSSL.UseCertificateHTTP ? FpDFeSSL.CertContextWinApi() : nullptr;
  r.SSLType = FpDFeSSL.SSLType;
  r.ProxyHost = FpDFeSSL.ProxyHost;
  r.ProxyPort = FpDFeSSL.ProxyPort;
  r.ProxyUser = FpDFeSSL.ProxyUser;
  r.ProxyPass = FpDFeSSL.ProxyPass;
  r.TimeOut = FpDFeSSL.TimeOut;
  r.IgnorarCertificadoServidor = FpDFeSSL.IgnorarCertificadoServidor;
  r.ArquivoCertificadosCA = FpDFeSSL.ArquivoCertificadosCA;
  r.Url = url;
  r.SOAPAction = soapAction;
  r.MimeType = mimeType;
}

std::string TDFeHttpWinHttp::Enviar(const std::string& conteudoXML, const std::string& url,
                                    const std::string& soapAction, const std::string& mimeType) {
  ConfigurarHTTP(url, soapAction, mimeType);
  std::string resposta;
  try {
    FWinHTTPReqResp->Execute(conteudoXML, resposta);
    const int status = FWinHTTPReqResp->HTTPResultCode();
    // The body of a refused request is not an answer: nothing is delivered.
    if (status < 200 || status > 202) throw std::runtime_error("");
  } catch (const std::exception& e) {
    throw EOrvaDFeException(
        TextoErroInterno(FWinHTTPReqResp->InternalErrorCode(), FWinHTTPReqResp->HTTPResultCode(), url, e.what()));
  }
  return resposta;
}

}  // namespace talvora::fiscal
