// Certificates held on a token or smart card (type A3), reached through the
// token maker's PKCS#11 module or, by default, the p11-kit proxy, which brings
// every module the machine has registered. The private key never leaves the
// device: the device signs, after its PIN was presented.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/services/openssl_crypto.h"

namespace talvora::fiscal {

class ModuloPKCS11;

// What a card that refuses the PIN presented says.
inline constexpr const char* kMensagemPINErrado = "O cartão não pode ser acessado porque o PIN errado foi apresentado.";

// One certificate found on a token, and the way to the private key beside it.
class CertificadoToken {
 public:
  CertificadoToken(std::shared_ptr<ModuloPKCS11> modulo, unsigned long slot, std::string id, ossl::X509Ptr cert);

  const ossl::X509Ptr& Certificado() const { return cert_; }
  // The certificate's public key with every private operation made on the device.
  ossl::PKeyPtr ChavePrivada();

  // Presents the PIN to the token. A wrong PIN raises "O cartão não pode ser
  // acessado porque o PIN errado foi apresentado.", a blocked one "O cartão não
  // pode ser acessado porque o número máximo de tentativas de entrada de PIN foi
  // atingido"; other failures raise "Falha ao Definir PIN do Certificado. Erro: "
  // + code only when `levantarOutros`. A token already open to the user passes.
  void ApresentarPIN(const std::string& pin, bool levantarOutros);
  // Withdraws the PIN (the token closes to the user); raises on failure.
  void RetirarPIN();
  // The device's RSA private operation: PKCS#1 v1.5 over a DigestInfo, or
  // (bruto) the raw operation over a block of the modulus' size.
  std::string Assinar(bool bruto, std::string_view entrada);

 private:
  unsigned long chave();

  std::shared_ptr<ModuloPKCS11> modulo_;
  unsigned long slot_;
  std::string id_;
  ossl::X509Ptr cert_;
};

// The module at a path ("" is the p11-kit proxy), loaded and started once per
// process. A module that cannot be loaded or started raises its reason.
std::shared_ptr<ModuloPKCS11> AbrirModuloPKCS11(const std::string& caminho);
// The certificates of every token the module sees, token by token in slot order.
std::vector<std::shared_ptr<CertificadoToken>> CertificadosDosTokens(const std::shared_ptr<ModuloPKCS11>& modulo);
// The path the module is loaded from ("" gives the proxy's path).
std::string CaminhoModuloPKCS11(const std::string& caminho);

}  // namespace talvora::fiscal
