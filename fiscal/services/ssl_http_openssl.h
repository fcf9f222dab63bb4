// The HTTP adapter of httpOpenSSL: the company's certificate goes to the TLS
// layer as PKCS#12 data with its password, taken from the crypto adapter, and
// failures are told in the socket's terms (errno codes and descriptions).
#pragma once

#include <memory>
#include <string>

#include "fiscal/services/curl_post.h"
#include "fiscal/services/dfe_ssl.h"

namespace talvora::fiscal {

class TDFeHttpOpenSSL : public TDFeSSLHttpClass {
 public:
  explicit TDFeHttpOpenSSL(TDFeSSL& ssl);
  ~TDFeHttpOpenSSL() override;

  std::string ClassName() const override { return "TDFeHttpOpenSSL"; }
  int GetHTTPResultCode() override { return static_cast<int>(FResultado.status); }
  int GetInternalErrorCode() override;
  void ConfigurarHTTP(const std::string& url, const std::string& soapAction, const std::string& mimeType) override;
  std::unique_ptr<TDFeSSLHttpClass> Create(TDFeSSL& ssl) const override;
  std::string Enviar(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                     const std::string& mimeType) override;
  // Closes the connection, which makes a running exchange fail.
  void Abortar() override { FHTTP.Abortar(); }

 private:
  http::PostHttp FHTTP;
  http::PedidoPost FPedido;
  http::CertificadoCliente FCertificado;
  http::ResultadoPost FResultado;
};

}  // namespace talvora::fiscal
