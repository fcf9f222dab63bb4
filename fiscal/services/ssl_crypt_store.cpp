/*
 * Finds the company's certificate in PKCS#12 data, the store folder or a PKCS#11 token, and
 * hashes, signs, verifies and exports with it. CarregarCertificado settles on one CertContext, and
 * the other operations work from it, loading on demand when there is none. PIN records belong to
 * the whole program and are guarded by pinsMutex, because they must outlast the single adapter
 * object. A PIN is presented as the last step of loading, once the certificate's serial number and
 * type are known.
 */
#include "fiscal/services/ssl_crypt_store.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/services/crypt_common.h"
#include "fiscal/services/pkcs11_token.h"
#include "platform/base64.h"

namespace talvora::fiscal {

namespace {
constexpr unsigned kSemChavePrivada = 0x8009200B;  // the key of the certificate cannot be found

std::string hex8(unsigned code) {
  // Eight digits and the terminating zero.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", code);
  return buf;
}

// The serial numbers whose PIN was presented, for the whole program: loading the
// same card certificate again presents no PIN until that certificate is unloaded.
std::mutex pinsMutex;
// The set is returned by reference without locking; its users hold pinsMutex for as long as they
// touch it.
std::set<std::string>& pinsApresentados() {
  static std::set<std::string> s;
  return s;
}
bool pinApresentado(const std::string& serie) {
  std::lock_guard<std::mutex> lock(pinsMutex);
  return pinsApresentados().contains(serie);
}
void registrarPIN(const std::string& serie) {
  std::lock_guard<std::mutex> lock(pinsMutex);
  pinsApresentados().insert(serie);
}
// Test and removal happen under one lock, so of two adapters holding the same serial number only
// one is told to withdraw the PIN.
bool esquecerPIN(const std::string& serie) {
  std::lock_guard<std::mutex> lock(pinsMutex);
  return pinsApresentados().erase(serie) > 0;
}

// The wrong PIN a card refused, by serial number (its digest): the fiscal
// component is made anew for each operation from the same settings, and each
// try of a wrong PIN brings the card nearer to blocking, so that PIN is not
// presented again while the program runs. (A blocked card is tried again: it
// may have been unblocked with its maker's tool meanwhile.)
std::map<std::string, std::string>& pinsRecusados() {
  static std::map<std::string, std::string> m;
  return m;
}
// The map of refused PINs keeps this SHA-256 value, not the PIN's text.
std::string resumoPIN(const std::string& pin) {
  ossl::Digest sha("sha256");
  sha.update(pin.data(), pin.size());
  return sha.final();
}
bool pinRecusado(const std::string& serie, const std::string& pin) {
  std::lock_guard<std::mutex> lock(pinsMutex);
  auto it = pinsRecusados().find(serie);
  // One refused PIN is remembered per serial number, the latest; a different PIN still goes to the
  // card.
  return it != pinsRecusados().end() && it->second == resumoPIN(pin);
}
// With recusado false the record is erased, which serves both an accepted PIN and a failure of
// another kind.
void registrarRecusa(const std::string& serie, const std::string& pin, bool recusado) {
  std::lock_guard<std::mutex> lock(pinsMutex);
  if (recusado)
    pinsRecusados()[serie] = resumoPIN(pin);
  else
    pinsRecusados().erase(serie);
}
}  // namespace

std::string MensagemErroProvedor(unsigned code) {
  switch (code) {
    case 0x80090019: return "Provedor de Criptografia não encontrado. Verifique a configuração do Certificado";
    case 0x80090016: return "O recipiente da chave não pôde ser aberto";
    case 0x8009001A: return "Estrutura de Chave obtida no Provedor de Criptografia está corrompida";
    default: return "Falha em obter Provedor de Criptografia do Certificado. Erro: " + hex8(code);
  }
}

TDFeWinCrypt::TDFeWinCrypt(TDFeSSL& ssl) : TDFeSSLCryptClass(ssl) { ossl::inicializar(); }

TDFeWinCrypt::~TDFeWinCrypt() { TDFeWinCrypt::DescarregarCertificado(); }

void TDFeWinCrypt::AbrirStore() {
  // An open store is kept, so callers can ask for it before each use.
  if (FpStore) return;
  try {
    FpStore.emplace(PastaDoStore(FpDFeSSL.StoreLocation, FpDFeSSL.StoreName));
  } catch (const std::exception&) {
    throw EOrvaDFeException("TDFeWinCrypt. Erro ao abrir StoreName: " + FpDFeSSL.StoreName +
                            " Location: " + std::to_string(static_cast<int>(FpDFeSSL.StoreLocation)));
  }
}

void TDFeWinCrypt::LerDadosCertificado(TDadosCertificado& dados, const CertContext& context, bool comTipo) {
  // Clearing first leaves the type at its cleared value when comTipo is false. The token is tested
  // before the key because a token certificate chosen by CarregarCertificado carries a key as well
  // and must still be told as A3.
  dados.Clear();
  // Keys of the store are software keys, a token's are in hardware; a store
  // certificate without its key fails the type test, which leaves the type unknown.
  if (comTipo && context.token)
    dados.Tipo = tpcA3;
  else if (comTipo && context.key)
    dados.Tipo = tpcA1;
  LerDadosCertificadoX509(dados, context.cert);
}

std::vector<std::shared_ptr<CertContext>> TDFeWinCrypt::CertificadosDosTokens(std::string* erro) {
  std::vector<std::shared_ptr<CertContext>> out;
  std::shared_ptr<ModuloPKCS11> modulo;
  try {
    modulo = AbrirModuloPKCS11(FpDFeSSL.ModuloPKCS11);
  } catch (const EOrvaDFeException& e) {
    if (FpDFeSSL.ModuloPKCS11.empty()) return out;  // no proxy on this machine: no tokens
    // A caller that passes erro gets an empty list and the reason, which CarregarCertificado adds
    // to its own not-found message; the listing and the picker pass none and let the exception
    // through.
    if (!erro) throw;
    *erro = e.what();
    return out;
  }
  // The namespace is spelled out because this method has the same name and would hide the free
  // function.
  for (auto& token : fiscal::CertificadosDosTokens(modulo)) {
    auto ctx = std::make_shared<CertContext>();
    // The certificate is taken before the token is moved away in the next statement.
    ctx->cert = token->Certificado();
    ctx->token = std::move(token);
    out.push_back(std::move(ctx));
  }
  return out;
}

void TDFeWinCrypt::CarregarCertificado() {
  // Unloading empties FpCertContext, and the steps below rely on that: an empty context means the
  // source tried so far gave nothing.
  DescarregarCertificado();
  Clear();
  // Sources are tried in a fixed order: PKCS#12 bytes in the facade, then the file, then the
  // serial number. Unlike TDFeOpenSSL, bytes already present win over the file.
  if (FpDFeSSL.DadosPFX().empty()) {
    const std::string arquivo = FpDFeSSL.ArquivoPFX();
    if (arquivo.empty()) {
      const std::string serie = FpDFeSSL.NumeroSerie();
      if (serie.empty()) throw EOrvaDFeException("DadosPFX, ArquivoPFX ou NumeroSerie não especificados !");
      AbrirStore();
      auto daSerie = [&serie](const std::shared_ptr<CertContext>& ctx) {
        // The texts are compared exactly, so the configured serial number must have the same
        // upper-case hexadecimal form, without separators or other letter case.
        return BytesParaHexMaiusculo(ossl::lerDadosX509(ctx->cert).serial) == serie;
      };
      for (const auto& ctx : FpStore->Certificados()) {
        if (daSerie(ctx)) {
          FpCertContext = ctx;
          break;
        }
      }
      std::string erroModulo;
      // Tokens are consulted only when the store has no match, so a store certificate is loaded
      // without opening the PKCS#11 module.
      if (!FpCertContext) {
        for (const auto& ctx : CertificadosDosTokens(&erroModulo)) {
          if (daSerie(ctx)) {
            // Token certificates are listed without keys; the key is fetched just for the one
            // chosen.
            ctx->key = ctx->token->ChavePrivada();
            FpCertContext = ctx;
            break;
          }
        }
      }
      if (!FpCertContext)
        throw EOrvaDFeException("Certificado \"" + serie + "\" não encontrado!" +
                                (erroModulo.empty() ? "" : " (" + erroModulo + ")"));
    } else {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(arquivo, ec))
        throw EOrvaDFeException("Arquivo: " + arquivo + " não encontrado");
      std::ifstream f(arquivo, std::ios::binary);
      // The bytes go into the facade because the PKCS#12 step below reads them from there.
      FpDFeSSL.setDadosPFX(std::string(std::istreambuf_iterator<char>(f), {}));
    }
  }
  if (!FpCertContext) {
    // PKCS#12 data needs no store folder: nothing is created on disk for it.
    FpCertContext = PFXParaContextoWinApi(FpDFeSSL.DadosPFX(), FpDFeSSL.Senha());
  }
  if (!FpCertContext || !FpCertContext->cert) throw EOrvaDFeException("Certificado Digital não encontrado!");
  // The type is asked for here because the PIN step below depends on it.
  LerDadosCertificado(FpDadosCertificado, *FpCertContext, true);
  FpCertificadoLido = true;
  // The card's PIN is the facade's password, presented once per serial number.
  const std::string serie = FpDadosCertificado.NumeroSerie;
  const std::string pin = FpDFeSSL.Senha();
  // No PIN goes to the card when the password is empty or when one was already accepted for this
  // serial number in this run.
  if (FpDadosCertificado.Tipo == tpcA3 && FpCertContext->token && !pin.empty() && !pinApresentado(serie)) {
    try {
      // A PIN known to be wrong fails before it reaches the card, with the very message the
      // handler below looks for, so the refusal is recorded again and not erased.
      if (pinRecusado(serie, pin)) throw EOrvaDFeException(kMensagemPINErrado);
      FpCertContext->token->ApresentarPIN(pin, false);
    } catch (const EOrvaDFeException& e) {
      // The same wrong PIN is not presented again (a card counts every try).
      registrarRecusa(serie, pin, e.what() == std::string(kMensagemPINErrado));
      // With the password emptied, a new one has to be set before a PIN can be presented through
      // this facade.
      FpDFeSSL.setSenha("");
      throw;
    }
    registrarRecusa(serie, pin, false);
    // Registered only after the card accepted the PIN; the unloading code uses this record to
    // decide whether there is a PIN to withdraw.
    registrarPIN(serie);
  }
}

void TDFeWinCrypt::DescarregarCertificado() {
  // This comes before the resets, since it needs both the token and the serial number of the
  // loaded certificate. esquecerPIN stands last in the test because it removes the record as it
  // answers.
  if (FpCertContext && FpCertContext->token && esquecerPIN(FpDadosCertificado.NumeroSerie)) {
    try {
      FpCertContext->token->RetirarPIN();
    } catch (const std::exception&) {
      // A card taken out, or already closed: nothing left to withdraw.
    }
  }
  FpCertContext.reset();
  FpStore.reset();
  FpPFXData.clear();
  TDFeSSLCryptClass::DescarregarCertificado();
}

const CertContext* TDFeWinCrypt::GetCertContextWinApi() {
  if (!FpCertificadoLido) CarregarCertificado();
  return FpCertContext.get();
}

std::string TDFeWinCrypt::GetCertPFXData() {
  // The result is kept until the certificate is unloaded. PKCS#12 bytes of the facade are handed
  // on as they are; a certificate from elsewhere is exported under the facade's password.
  if (FpPFXData.empty()) {
    if (!FpCertificadoLido) CarregarCertificado();
    if (!FpDFeSSL.DadosPFX().empty())
      FpPFXData = FpDFeSSL.DadosPFX();
    else
      FpPFXData = ExportarPFX(*FpCertContext, FpDFeSSL.Senha());
  }
  return FpPFXData;
}

std::string TDFeWinCrypt::NomeDigest(TSSLDgst digest) const {
  if (digest == dgstRMD160)
    throw EOrvaDFeException("Digest " + SSLDgstToStr(digest) + " não suportado em " + ClassName());
  // The plain SHA value is treated as SHA-1.
  return NomeDigestOpenSSL(digest == dgstSHA ? dgstSHA1 : digest);
}

std::string TDFeWinCrypt::CalcHash(std::istream& stream, TSSLDgst digest, bool assina) {
  // The digest name is resolved first, so an unsupported digest raises before any certificate is
  // loaded.
  ossl::Digest md(NomeDigest(digest));
  if (assina) {
    if (!FpCertificadoLido) CarregarCertificado();
    if (!FpCertContext) throw EOrvaDFeException("Certificado não pode ser carregado po MS CryptoAPI");
    // A certificate without its private key cannot sign. This code is not among those with their
    // own text, so the message ends in "Erro: 8009200B".
    if (!FpCertContext->key) throw EOrvaDFeException(MensagemErroProvedor(kSemChavePrivada));
  }
  LerStreamNoDigest(stream, md);
  std::string raw = md.final();
  if (!assina) return raw;
  return ossl::assinarDigest(FpCertContext->key, md.name(), raw);
}

bool TDFeWinCrypt::ValidarHash(std::istream& stream, TSSLDgst digest, const std::string& hash, bool assinado) {
  ossl::Digest md(NomeDigest(digest));
  // The test is on the context and not on FpCertificadoLido, so a public certificate loaded alone
  // is used without loading the configured one.
  if (assinado && !FpCertContext) CarregarCertificado();
  LerStreamNoDigest(stream, md);
  std::string raw = md.final();
  if (assinado) return ossl::verificarDigest(FpCertContext->cert, md.name(), raw, hash);
  return HashContemDigest(hash, raw);
}

std::string TDFeWinCrypt::SelecionarCertificado() {
  DescarregarCertificado();
  AbrirStore();
  auto seletor = SeletorCertificadoAtual();
  if (!seletor) throw EOrvaDFeException("Seleção de Certificado não disponível neste programa");
  TListaCertificados lista;
  for (const auto& ctx : FpStore->Certificados()) LerDadosCertificado(lista.New(), *ctx, true);
  for (const auto& ctx : CertificadosDosTokens()) LerDadosCertificado(lista.New(), *ctx, true);
  std::string serie =
      seletor->Selecionar(lista, "Selecione um Certificado", "Selecione o Certificado que deseja utilizar:");
  // Drops the store opened for the listing before the chosen certificate is loaded. An empty
  // answer from the picker leaves nothing loaded and the configured serial number untouched.
  DescarregarCertificado();
  if (!serie.empty()) {
    FpDFeSSL.setNumeroSerie(serie);
    CarregarCertificado();
  }
  return serie;
}

void TDFeWinCrypt::LerCertificadosStore() {
  FpListaCertificados.Clear();
  // The store is left as it was found: closed again if this call opened it, kept if it was already
  // in use.
  bool estavaAberto = FpStore.has_value();
  AbrirStore();
  for (const auto& ctx : FpStore->Certificados()) LerDadosCertificado(FpListaCertificados.New(), *ctx, false);
  if (!estavaAberto) FpStore.reset();
  for (const auto& ctx : CertificadosDosTokens()) LerDadosCertificado(FpListaCertificados.New(), *ctx, false);
}

bool TDFeWinCrypt::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  DescarregarCertificado();
  auto ctx = std::make_shared<CertContext>();
  ctx->cert = ossl::certificadoDeDER(Base64ParaBytes(dadosX509Base64));
  if (!ctx->cert) return false;
  FpCertContext = ctx;
  // The type is not asked for, because a bare certificate has neither key nor token to tell it by.
  LerDadosCertificado(FpDadosCertificado, *FpCertContext, false);
  // A certificate that decodes but has no subject name is reported as a failure, though it stays
  // in FpCertContext.
  return !FpDadosCertificado.SubjectName().empty();
}

}  // namespace talvora::fiscal
