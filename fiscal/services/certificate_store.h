// Our certificate store: per-user and per-machine stores ("My", ...) kept as
// folders that hold each certificate (DER) with its private key (PKCS#8, readable
// by the owner only). It stands in for the system certificate store of other
// platforms: import of a PFX, listing, export back to PFX.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/services/openssl_crypto.h"
#include "fiscal/services/ssl_types.h"

namespace talvora::fiscal {

class CertificadoToken;

// One certificate with its private key (when there is one) and the other
// certificates that came with it: what a client certificate needs. A
// certificate of a token has its token, and its key signs on the device.
struct CertContext {
  ossl::X509Ptr cert;
  ossl::PKeyPtr key;
  std::vector<ossl::X509Ptr> chain;
  std::shared_ptr<CertificadoToken> token;
};

// The folder of a store. Per-user stores live under $TALVORA_CERT_STORE (default
// the Talvora folder's "Certificados"), per-machine ones under
// $TALVORA_CERT_STORE_MACHINE (default /var/lib/talvora/certificados).
std::filesystem::path PastaDoStore(TSSLStoreLocation location, const std::string& storeName);

class CertificateStore {
 public:
  // Opens (creating when missing) the store's folder; raises std::runtime_error
  // when it cannot be used.
  explicit CertificateStore(std::filesystem::path folder);

  // Every certificate of the store, in a stable order (by thumbprint).
  std::vector<std::shared_ptr<CertContext>> Certificados() const;
  // Adds or replaces a certificate (and its key when it has one).
  void Adicionar(const CertContext& context);
  const std::filesystem::path& Pasta() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// PKCS#12 bytes to the context of the certificate that holds the private key;
// raises the "PFXDataToCertContextWinApi: ..." messages.
std::shared_ptr<CertContext> PFXParaContextoWinApi(const std::string& dadosPFX, const std::string& senha);
// The certificate with its key and chain as PKCS#12; raises
// EOrvaDFeExceptionNoPrivateKey when there is no key to export.
std::string ExportarPFX(const CertContext& context, const std::string& senha);
// Puts the certificate of a PFX that holds the private key, with its key, into a store.
void ImportarPFX(TSSLStoreLocation location, const std::string& storeName, const std::string& dadosPFX,
                 const std::string& senha);

// The certificate picker: the screens install a dialog, tests a fixed choice.
// It gets the store's certificates and answers the chosen serial number, or ""
// when the user cancels.
class SeletorCertificado {
 public:
  virtual ~SeletorCertificado() = default;
  virtual std::string Selecionar(const TListaCertificados& certificados, const std::string& titulo,
                                 const std::string& texto) = 0;
};
void DefinirSeletorCertificado(std::shared_ptr<SeletorCertificado> seletor);
std::shared_ptr<SeletorCertificado> SeletorCertificadoAtual();

}  // namespace talvora::fiscal
