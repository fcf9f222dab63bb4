#include "fiscal/services/ssl_http_winhttp.h"

#include <stdexcept>

#include "fiscal/common/dfe_exception.h"

namespace talvora::fiscal {

std::string TextoErroInterno(int internalErrorCode, int httpResultCode, const std::string& url,
                             const std::string& causa) {
  return "Erro Interno: " + std::to_string(internalErrorCode) + "\r\nErro HTTP: " + std::to_string(httpResultCode) +
         "\r\nURL: " + url + "\r\n" + causa;
}

std::optional<TErroInterno> LerTextoErroInterno(const std::string& texto) {
  static const std::string kInterno = "Erro Interno: ", kHttp = "\r\nErro HTTP: ", kUrl = "\r\nURL: ";
  // The web services put the text after a line break of their own.
  const size_t inicio = texto.find_first_not_of("\r\n");
  if (inicio == std::string::npos || texto.compare(inicio, kInterno.size(), kInterno) != 0) return std::nullopt;
  const size_t http = texto.find(kHttp, inicio);
  const size_t url = http == std::string::npos ? http : texto.find(kUrl, http);
  if (url == std::string::npos) return std::nullopt;
  const size_t fimUrl = texto.find("\r\n", url + kUrl.size());
  TErroInterno e;
  try {
    e.interno = std::stoi(texto.substr(inicio + kInterno.size(), http - inicio - kInterno.size()));
    e.http = std::stoi(texto.substr(http + kHttp.size(), url - http - kHttp.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  e.url = texto.substr(url + kUrl.size(), fimUrl == std::string::npos ? std::string::npos : fimUrl - url - kUrl.size());
  if (fimUrl != std::string::npos) e.causa = texto.substr(fimUrl + 2);
  return e;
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
  r.TempoTotal = FpDFeSSL.TempoTotal;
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
