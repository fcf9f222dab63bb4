// Our one door to OpenSSL (libcrypto): PKCS#12, X.509, private keys, digests and
// RSA signatures, with RAII handles. Nothing else includes OpenSSL's headers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct x509_st;
struct evp_pkey_st;
struct evp_md_st;
struct evp_md_ctx_st;
struct ssl_ctx_st;
struct x509_store_st;

namespace talvora::fiscal::ossl {

using X509Ptr = std::shared_ptr<x509_st>;
using PKeyPtr = std::shared_ptr<evp_pkey_st>;

// Loads the default and legacy providers once, so PKCS#12 files of older
// programs (RC2, 3DES) open too.
void inicializar();

enum class Pkcs12Status { Ok, NotPkcs12, WrongPassword };
struct Pkcs12Contents {
  PKeyPtr key;
  X509Ptr cert;                // the certificate of the key (or the first one)
  std::vector<X509Ptr> chain;  // the other certificates of the file
};
Pkcs12Status lerPkcs12(std::string_view der, const std::string& password, Pkcs12Contents& out);
// PKCS#12 in the current encryption (AES-256).
std::string gravarPkcs12(const PKeyPtr& key, const X509Ptr& cert, const std::vector<X509Ptr>& chain,
                         const std::string& password);

X509Ptr certificadoDeDER(std::string_view der);
std::string certificadoDER(const X509Ptr& cert);
// Unencrypted PKCS#8.
std::string chavePrivadaDER(const PKeyPtr& key);
PKeyPtr chavePrivadaDeDER(std::string_view der);
bool chaveDoCertificado(const X509Ptr& cert, const PKeyPtr& key);

// A private key that stays outside the program (on a token): its public part is
// the certificate's, and each private operation goes to `assinar`: PKCS#1 v1.5
// over a DigestInfo, or (bruto) the raw RSA operation over a block of the
// modulus' size. A failure of `assinar` (an exception) fails the operation; its
// message becomes the message of the signing that asked for it. RSA only:
// raises for another kind of key.
using AssinadorExterno = std::function<std::string(bool bruto, std::string_view entrada)>;
PKeyPtr chaveExterna(const X509Ptr& cert, AssinadorExterno assinar);
// The message of the external key's last failed operation in this thread (a
// TLS handshake's, say), "" when none; reading it clears it.
std::string retirarErroChaveExterna();
// Why the server of this thread's last TLS connection (one set up by
// prepararContextoTls) refused the client's certificate, read from the fatal
// alert it sent, in the shop's words; "" when it sent no such alert. Reading
// it clears it.
std::string retirarCertificadoRecusado();
// The RSA modulus of a certificate's key, big-endian ("" for another kind of key).
std::string moduloRSA(const X509Ptr& cert);

struct DadosX509 {
  std::string serial;   // big-endian bytes as stored
  std::string subject;  // "C=BR, O=..., CN=..." in stored order, UTF-8
  std::string issuer;
  long long notAfterUnix = 0;
  bool notAfterValid = false;
  std::string outroNomeCNPJ;  // ICP-Brasil otherName 2.16.76.1.3.3 content
  std::string outroNomePF;    // ICP-Brasil otherName 2.16.76.1.3.1 content
};
DadosX509 lerDadosX509(const X509Ptr& cert);
bool mesmoNome(const X509Ptr& subjectOf, const X509Ptr& issuerOf);

// A message digest fed in pieces. Unknown names raise "Erro ao carregar Digest: ".
class Digest {
 public:
  explicit Digest(const std::string& name);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  void update(const char* data, size_t size);
  std::string final();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  evp_md_st* md_ = nullptr;
  evp_md_ctx_st* ctx_ = nullptr;
};

// RSASSA-PKCS1-v1_5 over a digest computed with the named algorithm.
std::string assinarDigest(const PKeyPtr& key, const std::string& mdName, std::string_view digest);
bool verificarDigest(const X509Ptr& cert, const std::string& mdName, std::string_view digest,
                     std::string_view signature);

// Adds to the store the certificates of `caminho`: a file of PEM certificates
// or of one DER certificate, or a folder of such files (other files are passed
// over). "" when at least one was read, else the reason.
std::string carregarAutoridades(x509_store_st* store, const std::string& caminho);

// A TLS context of one connection, set up in memory (nothing goes to disk): TLS
// 1.2 at least, the client certificate with its key and chain when given, and,
// when `confiar` is true, the system's trusted roots plus the authorities of
// `arquivoCA` (a file or a folder, see carregarAutoridades; when named),
// since some authorities' roots are not in the system's store. "" when done, else
// the reason.
std::string prepararContextoTls(ssl_ctx_st* ctx, const X509Ptr& cert, const PKeyPtr& key,
                                const std::vector<X509Ptr>& chain, bool confiar, const std::string& arquivoCA);
// Whether a certificate-verification result means the issuer is not trusted
// (rather than a bad date, name or use), and its text.
bool erroDeAutoridade(long resultadoVerificacao);
std::string textoDaVerificacao(long resultadoVerificacao);
// OpenSSL's own version text ("OpenSSL 3.0.x  dd Mmm yyyy").
std::string versaoTexto();

// The last OpenSSL error as text ("" when none); clears the error queue.
std::string ultimoErro();

}  // namespace talvora::fiscal::ossl
