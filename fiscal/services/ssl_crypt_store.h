// The crypto adapter the program selects: the company's certificate comes from
// PKCS#12 data (a file or bytes) or, by serial number, from our certificate
// store or a token (A3, through the PKCS#11 module of the facade's
// ModuloPKCS11); it offers the listing of both and the certificate picker.
#pragma once

#include <memory>
#include <optional>

#include "fiscal/services/certificate_store.h"
#include "fiscal/services/dfe_ssl.h"

namespace talvora::fiscal {

class TDFeWinCrypt : public TDFeSSLCryptClass {
 public:
  explicit TDFeWinCrypt(TDFeSSL& ssl);
  ~TDFeWinCrypt() override;

  std::string ClassName() const override { return "TDFeWinCrypt"; }
  const CertContext* GetCertContextWinApi() override;
  std::string GetCertPFXData() override;
  std::string CalcHash(std::istream& stream, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::istream& stream, TSSLDgst digest, const std::string& hash, bool assinado) override;
  void CarregarCertificado() override;
  void DescarregarCertificado() override;
  std::string SelecionarCertificado() override;
  void LerCertificadosStore() override;
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64) override;

  const CertContext* Certificado() const { return FpCertContext.get(); }

 private:
  void AbrirStore();
  void LerDadosCertificado(TDadosCertificado& dados, const CertContext& context, bool comTipo);
  // The certificates of the tokens present (without their keys). A module that
  // cannot be loaded raises when one was configured; without one, a machine
  // without the proxy simply has no tokens. `erro` gets the reason when given.
  std::vector<std::shared_ptr<CertContext>> CertificadosDosTokens(std::string* erro = nullptr);
  std::string NomeDigest(TSSLDgst digest) const;

  std::shared_ptr<CertContext> FpCertContext;
  std::optional<CertificateStore> FpStore;
  std::string FpPFXData;
};

// The provider's message for an error code (8 upper-case hexadecimal digits).
std::string MensagemErroProvedor(unsigned code);

}  // namespace talvora::fiscal
