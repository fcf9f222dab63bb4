/*
 * Gives the rest of the program its cryptography through OpenSSL: opening and writing key files,
 * reading certificates, hashing, signing, checking signatures and preparing TLS contexts.
 * lerPkcs12 yields a key, a certificate and a chain as shared handles, and these feed
 * assinarDigest, verificarDigest and prepararContextoTls. A key made by chaveExterna takes the
 * same paths, but its private operation comes back into privadaExterna, which calls the supplied
 * function. OpenSSL's C callbacks can't throw, so they leave what happened in two thread-local
 * variables, which must be read on the thread that ran the operation. Expected failures clear
 * OpenSSL's error queue, so that a later message doesn't report an older fault.
 */
#include "fiscal/services/openssl_crypto.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "fiscal/common/dfe_exception.h"

namespace talvora::fiscal::ossl {

namespace {

// The free function is a template argument, so the deleter holds no state, and unique_ptr doesn't
// call it for a null pointer.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using PKeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdPtr = std::unique_ptr<EVP_MD, Deleter<EVP_MD, EVP_MD_free>>;

// Takes over the caller's reference: after this the raw pointer must not be freed by hand. A null
// pointer gives a handle that tests false, which the reading loop in adicionarCertificados relies
// on to stop.
X509Ptr wrap(X509* x) { return X509Ptr(x, X509_free); }
PKeyPtr wrap(EVP_PKEY* k) { return PKeyPtr(k, EVP_PKEY_free); }

std::string nomeX509(const X509_NAME* name) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // Attributes in stored order separated by ", ", UTF-8 kept as it is.
  unsigned long flags = XN_FLAG_SEP_COMMA_PLUS | XN_FLAG_FN_SN | ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_ESC_CTRL;
  X509_NAME_print_ex(bio.get(), name, 0, flags);
  char* data = nullptr;
  // The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is freed
  // on return.
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(len));
}

// The content of an otherName value: string types give their bytes.
std::string conteudoOutroNome(const ASN1_TYPE* value) {
  if (!value) return "";
  switch (value->type) {
    // These types all keep their content in the same string member of the union, so one branch
    // reads them. The length comes from the ASN.1 object, since the content may hold zero bytes.
    case V_ASN1_OCTET_STRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_VISIBLESTRING: {
      const ASN1_STRING* s = value->value.asn1_string;
      return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                         static_cast<size_t>(ASN1_STRING_length(s)));
    }
    default: return "";
  }
}

// Looks through the subject alternative names for an otherName with this OID and returns the first
// content that isn't empty. An entry with the right OID but an unsupported value type gives "", so
// the search goes on to the next one. The decoded list and the OID object belong to this function,
// and both are freed on the one path that leaves after the loop.
std::string outroNome(X509* cert, const char* oid) {
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (!names) return "";
  // The 1 accepts only the dotted number form, not OpenSSL's short or long names.
  ASN1_OBJECT* wanted = OBJ_txt2obj(oid, 1);
  std::string out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names) && out.empty(); ++i) {
    const GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
    if (gn->type == GEN_OTHERNAME && OBJ_cmp(gn->d.otherName->type_id, wanted) == 0)
      out = conteudoOutroNome(gn->d.otherName->value);
  }
  ASN1_OBJECT_free(wanted);
  GENERAL_NAMES_free(names);
  return out;
}

}  // namespace

// Safe to call repeatedly and from several threads: the first call loads and the others wait for
// it. The default provider is named because loading another provider explicitly turns off
// OpenSSL's automatic loading of it.
void inicializar() {
  static std::once_flag once;
  std::call_once(once, [] {
    OSSL_PROVIDER_load(nullptr, "default");
    // Missing on some machines; only files in the old encryption need it.
    OSSL_PROVIDER_load(nullptr, "legacy");
    // A legacy provider that failed to load leaves an entry in the queue, which ultimoErro would
    // otherwise report for some later operation.
    ERR_clear_error();
  });
}

// Takes the oldest entry of this thread's queue, the one nearest the cause, and drops those that
// followed from it. Calling it therefore also empties the queue.
std::string ultimoErro() {
  unsigned long code = ERR_get_error();
  std::string out;
  if (code) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    out = buf;
  }
  ERR_clear_error();
  return out;
}

namespace {

// Opening a PKCS#12 file runs its key derivation, which is made slow on
// purpose and costs milliseconds; a shop signs every sale with the same file.
// The contents opened lately are kept by a fingerprint of the file's bytes and
// the password together, so other bytes or another password open afresh and a
// wrong password is never answered from here.
class Pkcs12Abertos {
 public:
  // Hashes the file's length, then its bytes, then the password. The length marks where the file
  // ends: without it, bytes "ab" with password "c" and bytes "a" with password "bc" would give the
  // same fingerprint. An empty result means the hash failed, and lerPkcs12 then neither searches
  // nor stores.
  static std::string impressao(std::string_view der, const std::string& password) {
    // Fetched once: looking the algorithm up costs more than hashing the file.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const uint64_t tamanho = der.size();
    const bool ok = sha256 && ctx && EVP_DigestInit_ex(ctx, sha256, nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, &tamanho, sizeof tamanho) == 1 &&
                    EVP_DigestUpdate(ctx, der.data(), der.size()) == 1 &&
                    EVP_DigestUpdate(ctx, password.data(), password.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, md, &n) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? std::string(reinterpret_cast<const char*>(md), n) : std::string();
  }

  // Copies the stored handles into out while the lock is held. They are shared pointers, so
  // callers with the same file and password use the same key and certificate objects, and these
  // outlive their removal from the list.
  bool achar(const std::string& chave, Pkcs12Contents& out) {
    std::lock_guard<std::mutex> trava(m_);
    for (const auto& [k, conteudo] : itens_)
      if (k == chave) {
        out = conteudo;
        return true;
      }
    return false;
  }

  void guardar(const std::string& chave, const Pkcs12Contents& conteudo) {
    std::lock_guard<std::mutex> trava(m_);
    // Drops the entry stored first, whether or not it was used lately, because achar doesn't
    // reorder the list. With four entries kept, a fifth pushes out the first.
    if (itens_.size() >= kMaximo) itens_.erase(itens_.begin());
    itens_.emplace_back(chave, conteudo);
  }

 private:
  static constexpr size_t kMaximo = 4;
  // Guards itens_, which signing threads may search and change at the same time.
  std::mutex m_;
  std::vector<std::pair<std::string, Pkcs12Contents>> itens_;
};

Pkcs12Abertos& pkcs12Abertos() {
  static Pkcs12Abertos abertos;
  return abertos;
}

Pkcs12Status abrirPkcs12(std::string_view der, const std::string& password, Pkcs12Contents& out);

}  // namespace

// Empties out first, so a failed opening doesn't leave a previous file's key in it. Only a
// successful opening is stored; a failure is worked out again on the next call.
Pkcs12Status lerPkcs12(std::string_view der, const std::string& password, Pkcs12Contents& out) {
  inicializar();
  out = {};
  const std::string chave = Pkcs12Abertos::impressao(der, password);
  if (!chave.empty() && pkcs12Abertos().achar(chave, out)) return Pkcs12Status::Ok;
  const Pkcs12Status status = abrirPkcs12(der, password, out);
  if (status == Pkcs12Status::Ok && !chave.empty()) pkcs12Abertos().guardar(chave, out);
  return status;
}

namespace {

// The status tells which step failed: bytes that don't decode as a PKCS#12 structure give
// NotPkcs12, and a failure of PKCS12_parse after that gives WrongPassword. The BIO reads der in
// place without copying it, so der must stay alive during the call.
Pkcs12Status abrirPkcs12(std::string_view der, const std::string& password, Pkcs12Contents& out) {
  BioPtr bio(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
  P12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
  if (!p12) {
    ERR_clear_error();
    return Pkcs12Status::NotPkcs12;
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* ca = nullptr;
  if (!PKCS12_parse(p12.get(), password.c_str(), &key, &cert, &ca)) {
    ERR_clear_error();
    return Pkcs12Status::WrongPassword;
  }
  out.key = key ? wrap(key) : nullptr;
  out.cert = cert ? wrap(cert) : nullptr;
  // Each certificate's reference passes from the stack to its handle. That is why only the stack
  // itself is freed below: freeing its elements too would release every certificate twice.
  for (int i = 0; ca && i < sk_X509_num(ca); ++i) out.chain.push_back(wrap(sk_X509_value(ca, i)));
  sk_X509_free(ca);
  // PKCS12_parse sets cert only for a certificate that matches the private key; the others land in
  // the stack. For a file with certificates A and B and no key, cert becomes A and the chain keeps
  // B.
  if (!out.cert && !out.chain.empty()) {
    out.cert = out.chain.front();
    out.chain.erase(out.chain.begin());
  }
  return Pkcs12Status::Ok;
}

}  // namespace

std::string gravarPkcs12(const PKeyPtr& key, const X509Ptr& cert, const std::vector<X509Ptr>& chain,
                         const std::string& password) {
  inicializar();
  STACK_OF(X509)* ca = sk_X509_new_null();
  // The push adds no reference: the stack only borrows the certificates from chain, so it too is
  // freed without its elements.
  for (const auto& c : chain) sk_X509_push(ca, c.get());
  // Both the key and the certificates are encrypted with AES-256-CBC. The closing zeros leave the
  // iteration counts and the key type at the library's defaults.
  PKCS12* p12 =
      PKCS12_create(password.c_str(), nullptr, key.get(), cert.get(), ca, NID_aes_256_cbc, NID_aes_256_cbc, 0, 0, 0);
  sk_X509_free(ca);
  if (!p12) throw EOrvaDFeException("Falha ao gerar PKCS#12: " + ultimoErro());
  P12Ptr holder(p12);
  unsigned char* buf = nullptr;
  int len = i2d_PKCS12(p12, &buf);
  // An encoding failure gives a length of zero or less and ends as an empty string, not as an
  // exception, so a caller that saves the result should look at its size.
  std::string out(reinterpret_cast<char*>(buf), static_cast<size_t>(len > 0 ? len : 0));
  OPENSSL_free(buf);
  return out;
}

// Returns null for bytes that aren't a certificate. The decoder moves p forward, which is why it
// works on a local pointer; bytes that follow the certificate aren't examined.
X509Ptr certificadoDeDER(std::string_view der) {
  inicializar();
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (!x) {
    ERR_clear_error();
    return nullptr;
  }
  return wrap(x);
}

// With a null buffer pointer, OpenSSL allocates the output itself, and it has to be released with
// OPENSSL_free.
std::string certificadoDER(const X509Ptr& cert) {
  unsigned char* buf = nullptr;
  int len = i2d_X509(cert.get(), &buf);
  if (len <= 0) return "";
  std::string out(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  OPENSSL_free(buf);
  return out;
}

std::string chavePrivadaDER(const PKeyPtr& key) {
  unsigned char* buf = nullptr;
  int len = i2d_PrivateKey(key.get(), &buf);
  if (len <= 0) return "";
  std::string out(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
  // Wipes the buffer before freeing it, because it held the private key unencrypted. The returned
  // string is a copy that the caller has to look after.
  OPENSSL_clear_free(buf, static_cast<size_t>(len));
  return out;
}

PKeyPtr chavePrivadaDeDER(std::string_view der) {
  inicializar();
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // Recognises the kind of key from its structure, so both PKCS#8 and the older type-specific
  // encodings are read.
  EVP_PKEY* k = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
  if (!k) {
    ERR_clear_error();
    return nullptr;
  }
  return wrap(k);
}

// Compares the public parts only, so it also works for a key from chaveExterna, whose private part
// isn't in memory. A mismatch queues an OpenSSL error, hence the clearing.
bool chaveDoCertificado(const X509Ptr& cert, const PKeyPtr& key) {
  if (!cert || !key) return false;
  bool ok = X509_check_private_key(cert.get(), key.get()) == 1;
  ERR_clear_error();
  return ok;
}

// A null certificate gives a default DadosX509. notAfterUnix has a meaning only when notAfterValid
// is true, since 0 is also a real moment in time.
DadosX509 lerDadosX509(const X509Ptr& cert) {
  DadosX509 d;
  X509* x = cert.get();
  if (!x) return d;
  const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
  d.serial.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                  static_cast<size_t>(ASN1_STRING_length(serial)));
  d.subject = nomeX509(X509_get_subject_name(x));
  d.issuer = nomeX509(X509_get_issuer_name(x));
  struct tm tm {};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(x), &tm) == 1) {
    // The broken-down time is in UTC, so timegm is needed: mktime would read it as local time and,
    // on a machine at UTC-3, put the expiry three hours late.
    d.notAfterUnix = static_cast<long long>(timegm(&tm));
    d.notAfterValid = true;
  }
  d.outroNomeCNPJ = outroNome(x, "2.16.76.1.3.3");
  d.outroNomePF = outroNome(x, "2.16.76.1.3.1");
  ERR_clear_error();
  return d;
}

// True when the first certificate's subject is the second one's issuer, the link needed to order a
// chain; passing the same certificate twice tells whether it is self-issued. Only names are
// compared, not signatures, and neither handle may be null.
bool mesmoNome(const X509Ptr& subjectOf, const X509Ptr& issuerOf) {
  return X509_NAME_cmp(X509_get_subject_name(subjectOf.get()), X509_get_issuer_name(issuerOf.get())) == 0;
}

Digest::Digest(const std::string& name) : name_(name) {
  inicializar();
  md_ = EVP_MD_fetch(nullptr, name.c_str(), nullptr);
  ctx_ = EVP_MD_CTX_new();
  if (!md_ || !ctx_ || EVP_DigestInit_ex(ctx_, md_, nullptr) != 1) {
    ERR_clear_error();
    // The destructor doesn't run when a constructor throws, so both handles are released here.
    // Either may still be null, which these functions accept.
    EVP_MD_free(md_);
    EVP_MD_CTX_free(ctx_);
    throw EOrvaDFeException("Erro ao carregar Digest: " + name);
  }
}

Digest::~Digest() {
  EVP_MD_CTX_free(ctx_);
  EVP_MD_free(md_);
}

void Digest::update(const char* data, size_t size) { EVP_DigestUpdate(ctx_, data, size); }

// Ends the computation: the context isn't started again, so one Digest serves one message and
// takes no update after this.
std::string Digest::final() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

namespace {
// Prepares signing or verifying with PKCS#1 v1.5 padding. Naming the digest algorithm makes
// OpenSSL wrap the bare digest in a DigestInfo, so the digest passed later must have that
// algorithm's length. Null stands for a failure at any step, which assinarDigest turns into an
// exception and verificarDigest into false.
PKeyCtxPtr contextoRsa(EVP_PKEY* key, const std::string& mdName, bool assinar) {
  PKeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!ctx) return nullptr;
  if ((assinar ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_verify_init(ctx.get())) != 1) return nullptr;
  if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) return nullptr;
  MdPtr md(EVP_MD_fetch(nullptr, mdName.c_str(), nullptr));
  if (!md || EVP_PKEY_CTX_set_signature_md(ctx.get(), md.get()) != 1) return nullptr;
  return ctx;
}
}  // namespace

// An external key's private operations. OpenSSL calls them through C, so an
// exception stops here and its message waits in the thread for the caller.
// The RSA_METHOD interface is the one OpenSSL 3.0 still takes for a key whose
// private part is elsewhere (providers need a whole key manager for it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
namespace {

thread_local std::string erroChaveExterna;

// Reserves, once per process, the slot where an RSA object carries its signing function. The
// callback registered with it deletes that function when the RSA object is freed, so the RSA
// object is its owner.
int indiceChaveExterna() {
  static const int indice = RSA_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<AssinadorExterno*>(ptr); });
  return indice;
}

// Called by OpenSSL in place of its own private-key operation; -1 reports failure. With PKCS#1
// padding the input is a DigestInfo that the external key pads itself; with no padding OpenSSL has
// already built the whole block, as it does for PSS, and the first argument to the function is
// true.
int privadaExterna(int flen, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  auto* assinar = static_cast<AssinadorExterno*>(RSA_get_ex_data(rsa, indiceChaveExterna()));
  if (!assinar || (padding != RSA_PKCS1_PADDING && padding != RSA_NO_PADDING) || flen < 0) return -1;
  try {
    std::string sig = (*assinar)(padding == RSA_NO_PADDING,
                                 std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(flen)));
    const size_t tamanho = static_cast<size_t>(RSA_size(rsa));
    // OpenSSL provides room for exactly the modulus' size at to, so a longer answer would write
    // past it.
    if (sig.empty() || sig.size() > tamanho) {
      erroChaveExterna = "assinatura do cartão com tamanho inválido";
      return -1;
    }
    // A device may leave out leading zero bytes; the result has the modulus' size.
    std::memset(to, 0, tamanho - sig.size());
    // For a 256-byte modulus and a 254-byte answer, two zero bytes come first and the answer
    // starts at to + 2.
    std::memcpy(to + (tamanho - sig.size()), sig.data(), sig.size());
    return static_cast<int>(tamanho);
  } catch (const std::exception& e) {
    erroChaveExterna = e.what();
    return -1;
  }
}

// Starts from a copy of OpenSSL's own RSA method, so public operations keep working as usual, and
// replaces just the private operation used for signing. The method stays allocated for the whole
// process because keys point to it.
const RSA_METHOD* metodoExterno() {
  static RSA_METHOD* const metodo = [] {
    RSA_METHOD* m = RSA_meth_dup(RSA_PKCS1_OpenSSL());
    RSA_meth_set1_name(m, "chave externa");
    RSA_meth_set_priv_enc(m, privadaExterna);
    return m;
  }();
  return metodo;
}

// A failed signing: the external key's own message when it gave one.
[[noreturn]] void falhaAoAssinar() {
  // Both sources are emptied before either is chosen. Otherwise the message not used here would
  // turn up in a later, unrelated failure.
  std::string externo = std::exchange(erroChaveExterna, {});
  std::string openssl = ultimoErro();
  throw EOrvaDFeException(externo.empty() ? "Erro ao assinar com a chave privada: " + openssl : externo);
}

}  // namespace

PKeyPtr chaveExterna(const X509Ptr& cert, AssinadorExterno assinar) {
  inicializar();
  EVP_PKEY* pub = cert ? X509_get0_pubkey(cert.get()) : nullptr;
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (!pub || EVP_PKEY_get_base_id(pub) != EVP_PKEY_RSA || EVP_PKEY_get_bn_param(pub, "n", &n) != 1 ||
      EVP_PKEY_get_bn_param(pub, "e", &e) != 1) {
    // The modulus may have been allocated before the exponent failed; BN_free accepts whichever is
    // still null.
    BN_free(n);
    BN_free(e);
    ERR_clear_error();
    throw EOrvaDFeException("A chave do certificado não é RSA");
  }
  RSA* rsa = RSA_new_method(nullptr);
  RSA_set_method(rsa, metodoExterno());
  // The RSA object takes ownership of n and e, so they aren't freed here. The private exponent is
  // null, and the flag set next tells OpenSSL that the private part is held elsewhere.
  RSA_set0_key(rsa, n, e, nullptr);
  RSA_set_flags(rsa, RSA_FLAG_EXT_PKEY);
  // The heap copy belongs to the RSA object, and the key takes over the RSA object in turn.
  // Releasing the last PKeyPtr therefore also destroys the signing function and whatever it
  // captured.
  RSA_set_ex_data(rsa, indiceChaveExterna(), new AssinadorExterno(std::move(assinar)));
  PKeyPtr key = wrap(EVP_PKEY_new());
  EVP_PKEY_assign_RSA(key.get(), rsa);
  return key;
}
#pragma GCC diagnostic pop

std::string retirarErroChaveExterna() { return std::exchange(erroChaveExterna, {}); }

namespace {

// The last alert the server sent in this thread's TLS connections: libcurl
// says only that the connection failed, the alert says why.
thread_local int alertaRecebido = 0;

// OpenSSL packs an alert as its level in the high byte and its reason in the low one. A fatal
// "unknown CA" arrives as 0x0230: 0x02 is the fatal level and 0x30, or 48, is stored. Alerts sent
// by this side and warnings, such as the normal closing one, are ignored.
void registrarAlerta(const SSL*, int onde, int valor) {
  if ((onde & SSL_CB_ALERT) && (onde & SSL_CB_READ) && (valor >> 8) == SSL3_AL_FATAL) alertaRecebido = valor & 0xff;
}

}  // namespace

std::string retirarCertificadoRecusado() {
  const int alerta = std::exchange(alertaRecebido, 0);
  switch (alerta) {
    case SSL_AD_BAD_CERTIFICATE: return "certificado inválido";
    case SSL_AD_UNSUPPORTED_CERTIFICATE: return "certificado de um tipo que ela não aceita";
    case SSL_AD_CERTIFICATE_REVOKED: return "certificado revogado";
    case SSL_AD_CERTIFICATE_EXPIRED: return "certificado vencido";
    case SSL_AD_CERTIFICATE_UNKNOWN: return "certificado não reconhecido";
    case SSL_AD_UNKNOWN_CA: return "certificado de uma autoridade que ela não reconhece";
    case SSL_AD_ACCESS_DENIED: return "certificado sem acesso ao serviço";
    case SSL_AD_CERTIFICATE_REQUIRED: return "nenhum certificado apresentado";
    default: return {};
  }
}

// The modulus comes without leading zeros, so a 2048-bit key gives 256 bytes. OpenSSL allocates n
// for the caller, hence the BN_free on every path.
std::string moduloRSA(const X509Ptr& cert) {
  EVP_PKEY* pub = cert ? X509_get0_pubkey(cert.get()) : nullptr;
  BIGNUM* n = nullptr;
  std::string out;
  if (pub && EVP_PKEY_get_base_id(pub) == EVP_PKEY_RSA && EVP_PKEY_get_bn_param(pub, "n", &n) == 1) {
    out.resize(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
  }
  BN_free(n);
  ERR_clear_error();
  return out;
}

std::string assinarDigest(const PKeyPtr& key, const std::string& mdName, std::string_view digest) {
  // A TLS handshake on this thread may have left a message behind, which falhaAoAssinar would
  // otherwise give as the reason for this signing.
  erroChaveExterna.clear();
  PKeyCtxPtr ctx = key ? contextoRsa(key.get(), mdName, true) : nullptr;
  size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(digest.data());
  // With no output buffer the call only reports the largest signature size; the second call signs.
  // A null key or a context that couldn't be prepared fails here as well.
  if (!ctx || EVP_PKEY_sign(ctx.get(), nullptr, &len, in, digest.size()) != 1)
    falhaAoAssinar();
  std::string out(len, '\0');
  if (EVP_PKEY_sign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, in, digest.size()) != 1)
    falhaAoAssinar();
  out.resize(len);
  return out;
}

// A missing certificate, a key that isn't RSA, an unknown algorithm and a signature that doesn't
// match all give false, without telling them apart.
bool verificarDigest(const X509Ptr& cert, const std::string& mdName, std::string_view digest,
                     std::string_view signature) {
  EVP_PKEY* pub = cert ? X509_get0_pubkey(cert.get()) : nullptr;
  PKeyCtxPtr ctx = pub ? contextoRsa(pub, mdName, false) : nullptr;
  bool ok =
      ctx && EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
  ERR_clear_error();
  return ok;
}

namespace {

// The certificates of one file, PEM (any number) or DER (one), added to the
// store; how many were read.
int adicionarCertificados(X509_STORE* store, const std::string& conteudo) {
  int lidos = 0;
  if (BioPtr bio{BIO_new_mem_buf(conteudo.data(), static_cast<int>(conteudo.size()))}) {
    // Ends at the end of the text or at the first block that can't be read, and that last attempt
    // queues an error even for a good file, which is cleared below. The store takes its own
    // reference, so c may be released on each turn.
    while (X509Ptr c = wrap(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))) {
      X509_STORE_add_cert(store, c.get());
      ++lidos;
    }
  }
  // DER is tried only when no PEM certificate was found, since a DER file has no PEM markers.
  if (lidos == 0) {
    const auto* p = reinterpret_cast<const unsigned char*>(conteudo.data());
    if (X509Ptr c = wrap(d2i_X509(nullptr, &p, static_cast<long>(conteudo.size())))) {
      X509_STORE_add_cert(store, c.get());
      ++lidos;
    }
  }
  ERR_clear_error();
  return lidos;
}

// ok tells a file that couldn't be opened from an empty one, as both give "".
std::string bytesDoArquivo(const std::filesystem::path& arquivo, bool& ok) {
  std::ifstream f(arquivo, std::ios::binary);
  ok = static_cast<bool>(f);
  return ok ? std::string(std::istreambuf_iterator<char>(f), {}) : std::string();
}

}  // namespace

std::string carregarAutoridades(X509_STORE* store, const std::string& caminho) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The form with an error code doesn't throw: a path that doesn't exist counts as no folder and
  // goes on to the file branch, which reports it as not found.
  if (fs::is_directory(caminho, ec)) {
    // A folder as the authority's portal hands it out: one certificate a
    // file, in PEM or DER, whatever their names; files of other kinds are passed over.
    std::vector<fs::path> arquivos;
    for (fs::directory_iterator i(caminho, ec), fim; !ec && i != fim; i.increment(ec))
      if (i->is_regular_file(ec)) arquivos.push_back(i->path());
    // Folder listings come in no fixed order; sorting makes the loading order the same on each
    // run.
    std::sort(arquivos.begin(), arquivos.end());
    int lidos = 0;
    for (const fs::path& a : arquivos) {
      bool ok = false;
      const std::string conteudo = bytesDoArquivo(a, ok);
      if (ok) lidos += adicionarCertificados(store, conteudo);
    }
    return lidos > 0 ? std::string() : "pasta de autoridades \"" + caminho + "\" sem certificados legíveis";
  }
  bool ok = false;
  const std::string conteudo = bytesDoArquivo(caminho, ok);
  if (!ok) return "arquivo de autoridades \"" + caminho + "\" não encontrado";
  if (adicionarCertificados(store, conteudo) == 0)
    return "arquivo de autoridades \"" + caminho + "\" ilegível: nenhum certificado PEM ou DER";
  return {};
}

// erro works as a gate: each later step runs only while it is empty, so the first reason is the
// one returned. On failure the context may be partly set up and shouldn't be used for a
// connection.
std::string prepararContextoTls(ssl_ctx_st* ctx, const X509Ptr& cert, const PKeyPtr& key,
                                const std::vector<X509Ptr>& chain, bool confiar, const std::string& arquivoCA) {
  inicializar();
  std::string erro;
  SSL_CTX_set_info_callback(ctx, registrarAlerta);
  // The authorities ask for TLS 1.2 at least: the program holds that floor
  // itself, whatever the machine's own policy lets through.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) erro = "TLS 1.2 indisponível: " + ultimoErro();
  if (erro.empty() && cert) {
    // The certificate goes in first so that OpenSSL can check the key against it. A certificate
    // given without a key is refused here, instead of failing later in the handshake.
    if (SSL_CTX_use_certificate(ctx, cert.get()) != 1 || !key || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1)
      erro = "certificado do cliente recusado: " + ultimoErro();
    // Each chain certificate gets a reference of its own in the context, so the caller's handles
    // remain valid and may be released independently.
    for (size_t i = 0; erro.empty() && i < chain.size(); ++i)
      if (SSL_CTX_add1_chain_cert(ctx, chain[i].get()) != 1) erro = "cadeia do certificado recusada: " + ultimoErro();
  }
  if (erro.empty() && confiar) {
    // The system's roots by their hashed names, read only when a chain needs one:
    // loading the whole bundle file would cost more than the handshake. A machine
    // without the folder still trusts the configured bundle.
    if (X509_LOOKUP* pasta = X509_STORE_add_lookup(SSL_CTX_get_cert_store(ctx), X509_LOOKUP_hash_dir()))
      X509_LOOKUP_add_dir(pasta, X509_get_default_cert_dir(), X509_FILETYPE_PEM);
    // A missing system folder isn't a failure, so its error is dropped before the configured
    // authorities are loaded.
    ERR_clear_error();
    if (!arquivoCA.empty()) erro = carregarAutoridades(SSL_CTX_get_cert_store(ctx), arquivoCA);
  }
  ERR_clear_error();
  return erro;
}

// Takes an X509_V_ code from a finished verification. An expired certificate or X509_V_OK falls to
// the default and gives false.
bool erroDeAutoridade(long resultado) {
  switch (resultado) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE: return true;
    default: return false;
  }
}

std::string textoDaVerificacao(long resultado) { return X509_verify_cert_error_string(resultado); }

std::string versaoTexto() { return OpenSSL_version(OPENSSL_VERSION); }

}  // namespace talvora::fiscal::ossl
