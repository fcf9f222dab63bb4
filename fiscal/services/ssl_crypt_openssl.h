// The crypto adapter over OpenSSL: the certificate comes only from PKCS#12 data
// (a file or bytes); no store, no picker.
#pragma once

#include <memory>

#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/openssl_crypto.h"

namespace talvora::fiscal {

class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL& ssl);
  ~TDFeOpenSSL() override;

  std::string ClassName() const override { return "TDFeOpenSSL"; }
  const CertContext* GetCertContextWinApi() override;
  std::string CalcHash(std::istream& stream, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::istream& stream, TSSLDgst digest, const std::string& hash, bool assinado) override;
  void CarregarCertificado() override;
  void DescarregarCertificado() override;
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64) override;

  const ossl::X509Ptr& Certificado() const { return FCert; }

 private:
  bool LerPFX();

  ossl::PKeyPtr FPrivKey;
  ossl::X509Ptr FCert;
  std::shared_ptr<CertContext> FCertContextWinApi;
};

}  // namespace talvora::fiscal
