/*
 * Keeps certificates as files in a folder: each entry is a .cer file named by the certificate's
 * thumbprint, with an optional .key file of the same name beside it. ImportarPFX decodes a PFX
 * into a context and has the store write it; Certificados reads the folder back into contexts.
 * Export goes the other way, from a context to PFX bytes. The certificate selector at the end is
 * separate state shared by the whole process, guarded by a mutex.
 */
#include "fiscal/services/certificate_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "fiscal/common/dfe_exception.h"
#include "platform/base64.h"
#include "platform/paths.h"

namespace talvora::fiscal {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string; no error is raised here.
std::string lerArquivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Writes to a temporary name in the same folder and then renames it over the target, so a failed
// write leaves the earlier file in place.
void gravarArquivo(const fs::path& p, const std::string& bytes, fs::perms perms) {
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("não foi possível gravar " + p.string());
    // The permissions are set while the file is still empty, so a key's bytes are not written
    // under wider default ones.
    fs::permissions(tmp, perms);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("não foi possível gravar " + p.string());
  }
  // A reader never sees half a certificate or key.
  fs::rename(tmp, p);
}

// SHA-1 of the DER bytes gives 40 hexadecimal digits. It depends only on the certificate, so
// adding the same one again replaces its files instead of making a second entry.
std::string thumbprint(const ossl::X509Ptr& cert) {
  std::string der = ossl::certificadoDER(cert);
  ossl::Digest sha1("sha1");
  sha1.update(der.data(), der.size());
  return BytesParaHexMaiusculo(sha1.final());
}

// The name must be a single path component, because PastaDoStore appends it to the base folder: a
// name such as ../x would lead outside it.
bool nomeDeStoreValido(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Guards the shared pointer itself, not the use of the selector it points to.
std::mutex seletorMutex;
std::shared_ptr<SeletorCertificado>& seletorAtual() {
  static std::shared_ptr<SeletorCertificado> seletor;
  return seletor;
}

}  // namespace

fs::path PastaDoStore(TSSLStoreLocation location, const std::string& storeName) {
  if (!nomeDeStoreValido(storeName)) throw std::runtime_error("nome de store inválido");
  fs::path base;
  if (location == slLocalMachine) {
    const char* env = std::getenv("TALVORA_CERT_STORE_MACHINE");
    // A variable that is set but empty counts as not set.
    base = env && *env ? fs::path(env) : fs::path("/var/lib/talvora/certificados");
  } else {
    const char* env = std::getenv("TALVORA_CERT_STORE");
    base = env && *env ? fs::path(env) : talvoraPath("Certificados");
  }
  return base / storeName;
}

CertificateStore::CertificateStore(fs::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // The error of creating the folder is ignored above because this test decides: a folder that
  // already exists is fine, however it came to be.
  if (!fs::is_directory(folder_, ec)) throw std::runtime_error("pasta do store indisponível: " + folder_.string());
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
}

// An unreadable folder gives an empty list. Directory order is unspecified, so the files are
// sorted and the result follows the thumbprints from call to call.
std::vector<std::shared_ptr<CertContext>> CertificateStore::Certificados() const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder_, ec))
    if (e.path().extension() == ".cer") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::shared_ptr<CertContext>> out;
  for (const auto& f : files) {
    auto ctx = std::make_shared<CertContext>();
    ctx->cert = ossl::certificadoDeDER(lerArquivo(f));
    if (!ctx->cert) continue;  // a damaged entry hides nothing else of the store
    fs::path keyFile = f;
    keyFile.replace_extension(".key");
    if (fs::exists(keyFile, ec)) {
      ctx->key = ossl::chavePrivadaDeDER(lerArquivo(keyFile));
      // A key that does not belong to the certificate is dropped, and the entry is still listed
      // without one.
      if (!ossl::chaveDoCertificado(ctx->cert, ctx->key)) ctx->key.reset();
    }
    out.push_back(std::move(ctx));
  }
  return out;
}

// The key is written before the certificate because Certificados looks for .cer files: an entry
// becomes visible only once its key is in place.
void CertificateStore::Adicionar(const CertContext& context) {
  std::string name = thumbprint(context.cert);
  if (context.key)
    gravarArquivo(folder_ / (name + ".key"), ossl::chavePrivadaDER(context.key),
                  fs::perms::owner_read | fs::perms::owner_write);
  gravarArquivo(folder_ / (name + ".cer"), ossl::certificadoDER(context.cert),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

std::shared_ptr<CertContext> PFXParaContextoWinApi(const std::string& dadosPFX, const std::string& senha) {
  ossl::Pkcs12Contents p12;
  switch (ossl::lerPkcs12(dadosPFX, senha, p12)) {
    case ossl::Pkcs12Status::NotPkcs12:
      throw EOrvaDFeException("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
    case ossl::Pkcs12Status::WrongPassword:
      throw EOrvaDFeException("PFXDataToCertContextWinApi: Senha informada está errada");
    case ossl::Pkcs12Status::Ok: break;
  }
  // Decoding correctly is not enough; the key must be present and match the certificate, or no
  // context is returned.
  if (!p12.key || !ossl::chaveDoCertificado(p12.cert, p12.key))
    throw EOrvaDFeException("PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
  auto ctx = std::make_shared<CertContext>();
  ctx->cert = p12.cert;
  ctx->key = p12.key;
  ctx->chain = p12.chain;
  return ctx;
}

std::string ExportarPFX(const CertContext& context, const std::string& senha) {
  // A key on a token never leaves it.
  if (!context.key || context.token) throw EOrvaDFeExceptionNoPrivateKey("Certificado não permite Exportar Chave Privada.");
  // The chain goes along when the context has one. Contexts from Certificados do not have it
  // filled in, while those from PFXParaContextoWinApi do.
  return ossl::gravarPkcs12(context.key, context.cert, context.chain, senha);
}

void ImportarPFX(TSSLStoreLocation location, const std::string& storeName, const std::string& dadosPFX,
                 const std::string& senha) {
  // The PFX is decoded first, so a wrong password or bad data throws before the store's folder is
  // created or changed.
  auto ctx = PFXParaContextoWinApi(dadosPFX, senha);
  // Only the holder's certificate goes into the store; the authorities of its
  // chain are not certificates of this user to pick from.
  CertificateStore store(PastaDoStore(location, storeName));
  store.Adicionar(*ctx);
}

// Passing null removes the selector. The previous one may be destroyed while the lock is held, so
// its destructor must not call either of these two functions.
void DefinirSeletorCertificado(std::shared_ptr<SeletorCertificado> seletor) {
  std::lock_guard<std::mutex> lock(seletorMutex);
  seletorAtual() = std::move(seletor);
}

// The caller gets its own share of the selector, which stays alive even if another thread replaces
// it meanwhile. The result is null when none has been set.
std::shared_ptr<SeletorCertificado> SeletorCertificadoAtual() {
  std::lock_guard<std::mutex> lock(seletorMutex);
  return seletorAtual();
}

}  // namespace talvora::fiscal
