/*
 * Puts certificate handling, HTTP sending and XML signing behind one facade, which forwards each
 * task to an adapter chosen by library. The base adapters mostly raise "not supported" errors, so
 * an unset choice fails with a message instead of a null pointer. Changing the certificate's
 * source or password unloads the current certificate, and the next use loads it again. Sends share
 * one mutex per facade and run either on the caller's thread or on a TDFeSendThread with a
 * deadline. A send given up at its deadline is kept until its worker ends, because the worker
 * still uses the facade.
 */
#include "fiscal/services/dfe_ssl.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "fiscal/common/dfe_exception.h"
#include "fiscal/document/validador.h"
#include "fiscal/services/signature_template.h"
#include "fiscal/services/ssl_crypt_openssl.h"
#include "fiscal/services/ssl_crypt_store.h"
#include "fiscal/services/ssl_http_openssl.h"
#include "fiscal/services/ssl_http_winhttp.h"
#include "fiscal/services/ssl_xmlsign_libxml2.h"
#include "platform/base64.h"
#include "platform/scramble.h"
#include "platform/text.h"
#include "platform/xml_declaracao.h"

namespace talvora::fiscal {

namespace {

const char* const kMimeTypePadrao = "application/soap+xml; charset=utf-8";

// Built on first use, so a registration made while other static objects are being initialised
// already finds the built-in entries.
std::map<TSSLHttpLib, HttpAdapterFactory>& httpFactories() {
  // The adapters this library brings; the WinINet choice uses the WinHTTP one.
  static std::map<TSSLHttpLib, HttpAdapterFactory> factories = {
      {httpWinHttp, [](TDFeSSL& s) { return std::make_unique<TDFeHttpWinHttp>(s); }},
      {httpWinINet, [](TDFeSSL& s) { return std::make_unique<TDFeHttpWinHttp>(s); }},
      {httpOpenSSL, [](TDFeSSL& s) { return std::make_unique<TDFeHttpOpenSSL>(s); }},
  };
  return factories;
}

// The XML declaration a text starts with ("" when none): from its first "<?"
// up to and including the next "?>".
std::string declaracaoXml(const std::string& xml) {
  size_t start = xml.find("<?");
  if (start == std::string::npos) return "";
  size_t end = xml.find("?>", start);
  if (end == std::string::npos) return "";
  // With the opening mark at 0 and the closing one at 19, the length is 21, which takes in both
  // closing characters.
  return xml.substr(start, end + 2 - start);
}

// Clears old error flags first, since seeking fails on a failed stream, and leaves the position at
// the start so the hash that follows reads everything. A stream that cannot seek gives -1, which
// the callers treat as empty.
std::streamoff tamanho(std::istream& s) {
  s.clear();
  s.seekg(0, std::ios::end);
  std::streamoff size = s.tellg();
  s.seekg(0, std::ios::beg);
  return size;
}

// Binary output is the digest untouched; CalcHMAC depends on it, because it feeds one digest into
// the next.
std::string codificar(const std::string& raw, TSSLHashOutput modo) {
  switch (modo) {
    case outHexa: return BytesParaHexMaiusculo(raw);
    case outBase64: return trim(BytesParaBase64(raw));
    case outBinary: break;
  }
  return raw;
}

// The lines "a" and "b" become "a\r\nb\r\n", with a break after the last one too. An empty list
// becomes an empty text, which CalcHash and ValidarHash then refuse.
std::string juntarLinhas(const std::vector<std::string>& lines) {
  // A saved string list ends every line with the platform's line break.
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

// A factory replaces the one registered for that library, and an empty one removes the entry,
// after which setSSLHttpLib falls back to the base adapter. An adapter already created stays as it
// is.
void RegistrarAdaptadorHttp(TSSLHttpLib lib, HttpAdapterFactory factory) {
  if (factory)
    httpFactories()[lib] = std::move(factory);
  else
    httpFactories().erase(lib);
}

// ---------------------------------------------------------------- crypto base

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL& ssl) : FpDFeSSL(ssl) { TDFeSSLCryptClass::Clear(); }

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

// Throws on every path, which is why the value-returning methods that call it have no return
// statement. ClassName() puts the concrete adapter into the message.
void TDFeSSLCryptClass::naoSuportado(const std::string& operation) const {
  throw EOrvaDFeException("\"" + operation + "\" não suportado em: " + ClassName());
}

std::string TDFeSSLCryptClass::GetCertPFXData() { return FpDFeSSL.DadosPFX(); }

// Empties the data but leaves FpCertificadoLido alone; DescarregarCertificado is the call that
// also allows a new load.
void TDFeSSLCryptClass::Clear() {
  FpDadosCertificado.Clear();
  FpListaCertificados.Clear();
}

std::string TDFeSSLCryptClass::CalcHash(std::istream&, TSSLDgst, bool) { naoSuportado("CalcHash"); }

bool TDFeSSLCryptClass::ValidarHash(std::istream&, TSSLDgst, const std::string&, bool) { naoSuportado("ValidarHash"); }

// The base has nothing to load, yet sets the flag so that the load-on-demand checks do not come
// back here on every access.
void TDFeSSLCryptClass::CarregarCertificado() { FpCertificadoLido = true; }

void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  FpCertificadoLido = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() { naoSuportado("SelecionarCertificado"); }

void TDFeSSLCryptClass::LerCertificadosStore() { naoSuportado("LerCertificadosStore"); }

bool TDFeSSLCryptClass::CarregarCertificadoPublico(const std::string&) { naoSuportado("CarregarCertificadoPublico"); }

// Loads on demand for the getters below. A serial number already present counts as loaded even
// with the flag off, and the flag stops repeated loads when a certificate left the serial number
// empty.
void TDFeSSLCryptClass::carregarSeVazio() {
  if (FpDadosCertificado.NumeroSerie.empty() && !FpCertificadoLido) CarregarCertificado();
}

// This getter and its siblings below may trigger the load, so the first one called can be slow or
// throw whatever loading throws.
std::string TDFeSSLCryptClass::CertNumeroSerie() {
  carregarSeVazio();
  return FpDadosCertificado.NumeroSerie;
}
std::string TDFeSSLCryptClass::CertIssuerName() {
  carregarSeVazio();
  return FpDadosCertificado.IssuerName();
}
std::string TDFeSSLCryptClass::CertCertificadora() {
  carregarSeVazio();
  return FpDadosCertificado.Certificadora;
}
TDateTime TDFeSSLCryptClass::CertDataVenc() {
  carregarSeVazio();
  return FpDadosCertificado.DataVenc;
}
std::string TDFeSSLCryptClass::CertSubjectName() {
  carregarSeVazio();
  return FpDadosCertificado.SubjectName();
}
std::string TDFeSSLCryptClass::CertRazaoSocial() {
  carregarSeVazio();
  return FpDadosCertificado.RazaoSocial;
}
std::string TDFeSSLCryptClass::CertCNPJ() {
  carregarSeVazio();
  return FpDadosCertificado.CNPJ;
}
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
  carregarSeVazio();
  return FpDadosCertificado.Tipo;
}

// ------------------------------------------------------------------ HTTP base

void TDFeSSLHttpClass::ConfigurarHTTP(const std::string&, const std::string&, const std::string&) {
  throw EOrvaDFeException("Método \"ConfigurarHTTP\" não implementado em: " + ClassName());
}

// TDFeSendThread calls this to give its worker an adapter of its own. A derived adapter must
// return its own type here, or the worker would get this base, whose Enviar only throws.
std::unique_ptr<TDFeSSLHttpClass> TDFeSSLHttpClass::Create(TDFeSSL& ssl) const {
  return std::make_unique<TDFeSSLHttpClass>(ssl);
}

std::string TDFeSSLHttpClass::Enviar(const std::string&, const std::string&, const std::string&, const std::string&) {
  throw EOrvaDFeException("Método \"Enviar\" não implementado em: " + ClassName());
}

// ---------------------------------------------------------------- signer base

std::string TDFeSSLXmlSignClass::Assinar(const std::string&, const std::string&, const std::string&, const std::string&,
                                         const std::string&, const std::string&, const std::string&) {
  throw EOrvaDFeException(ClassName() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(const std::string&, const std::string&, std::string& msgErro) {
  // Cleared before the throw so the caller is not left with the text of an earlier validation.
  msgErro.clear();
  throw EOrvaDFeException("\"Validar\" não suportado em: " + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(const std::string&, std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&) {
  throw EOrvaDFeException("\"ValidarAssinatura\" não suportado em: " + ClassName());
}

// Places the signature template just before the last closing tag of docElement; searching from the
// end skips earlier elements of the same name. The result ends at that tag, so text after it is
// not carried over. The template takes its digest from the facade's SSLDgst, which must therefore
// be set beforehand.
std::string TDFeSSLXmlSignClass::InserirModeloDeAssinatura(const std::string& conteudoXML, bool addX509Data,
                                                           const std::string& docElement,
                                                           const std::string& idSignature, const std::string& idAttr) {
  std::string uri = ValorDoAtributoId(conteudoXML, idAttr);
  std::string fecha = "</" + docElement + ">";
  size_t pos = conteudoXML.rfind(fecha);
  if (pos == std::string::npos) throw EOrvaDFeException("Não encontrei final do elemento: " + fecha);
  return conteudoXML.substr(0, pos) + MontarModeloAssinatura(uri, addX509Data, idSignature, FpDFeSSL.SSLDgst) + fecha;
}

// Finds the digest by literal search, so Algorithm must directly follow the element name after one
// space, in double quotes. For a URI ending in "xmldsig-more#rsa-sha256", the prefix ends at the
// "#", the rest up to the quote is "rsa-sha256", and dgstSHA256 is returned. An unknown name
// throws rather than falling back to a default.
TSSLDgst TDFeSSLXmlSignClass::DigestDoMetodoDeAssinatura(const std::string& xmlAssinatura) {
  static const std::string prefixos[] = {"<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#",
                                         "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#"};
  for (const auto& prefixo : prefixos) {
    size_t p = xmlAssinatura.find(prefixo);
    if (p == std::string::npos) continue;
    p += prefixo.size();
    size_t fim = xmlAssinatura.find('"', p);
    std::string valor = asciiLower(xmlAssinatura.substr(p, fim == std::string::npos ? std::string::npos : fim - p));
    if (valor == "rsa-sha1") return dgstSHA1;
    if (valor == "rsa-sha256") return dgstSHA256;
    if (valor == "rsa-sha512") return dgstSHA512;
    throw EOrvaDFeException("Digest Algorithm, \"" + valor + "\" não suportado");
  }
  throw EOrvaDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
}

// -------------------------------------------------------------- worker thread

TDFeSendThread::TDFeSendThread(TDFeSSL* ssl, const TDFeSSLHttpClass* sslHttpClass, const std::string& conteudoXML,
                               const std::string& url, const std::string& soapAction, const std::string& mimeType)
    : FHttpSendCriticalSection([&]() -> std::mutex& {
        // Checked inside the initialiser because the reference member must be bound to the
        // facade's mutex before the constructor body runs, and a null ssl would be dereferenced
        // for that.
        if (!ssl || !sslHttpClass || conteudoXML.empty() || url.empty())
          throw EOrvaDFeException("TDFeSendThread, parâmetros inválidos");
        return ssl->httpSendCriticalSection();
      }()) {
  // With an adapter of its own, the worker is unaffected when the facade replaces its adapter, and
  // an abort reaches just this send.
  FSSLHttp = sslHttpClass->Create(*ssl);
  // Started last, since Execute uses FSSLHttp at once. std::thread copies the arguments, so the
  // caller's strings need not outlive this constructor.
  thread_ = std::thread(&TDFeSendThread::Execute, this, conteudoXML, url, soapAction, mimeType);
}

// Aborts before joining so that a running send is told to stop; the join still waits until the
// adapter's Enviar returns.
TDFeSendThread::~TDFeSendThread() {
  Abort();
  if (thread_.joinable()) thread_.join();
}

// Runs on the worker and holds the facade's send mutex for the whole exchange, so sends through
// one facade go one at a time. The outcome is gathered in locals and published in one step at the
// end.
void TDFeSendThread::Execute(std::string conteudoXML, std::string url, std::string soapAction, std::string mimeType) {
  std::string response, message;
  std::exception_ptr excecao;
  try {
    std::lock_guard<std::mutex> cs(FHttpSendCriticalSection);
    // A send given up while it waited for the lock is never started.
    bool iniciar;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      // Abort sets aborted_ under the same lock, so an abort is either seen here or finds
      // FHttpDone false and goes on to the adapter's Abortar.
      iniciar = !aborted_;
      if (iniciar) FHttpDone = false;
    }
    if (iniciar) response = FSSLHttp->Enviar(conteudoXML, url, soapAction, mimeType);
  } catch (const std::exception& e) {
    message = e.what();
    // enviarPorThread recognises a failure by its text, so an empty message would pass for a
    // server that did not answer.
    if (message.empty()) message = "Falha sem mensagem no envio";
    // Kept beside the text so that the caller's thread can raise the original exception with its
    // type.
    excecao = std::current_exception();
  } catch (...) {
    // Nothing may escape a thread: it would end the whole program.
    message = "Erro desconhecido no envio";
  }
  {
    // Answer, error and flags change under one lock, so a waiter never sees the end without its
    // outcome. terminated_ is set here alone, whereas Abort may set FHttpDone while the worker is
    // still running.
    std::lock_guard<std::mutex> lock(stateMutex_);
    response_ = std::move(response);
    exceptMessage_ = std::move(message);
    excecao_ = excecao;
    FHttpDone = true;
    terminated_ = true;
  }
  stateChanged_.notify_all();
}

bool TDFeSendThread::Done() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return doneLocked();
}

std::string TDFeSendThread::Response() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return response_;
}

std::string TDFeSendThread::ExceptMessage() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return exceptMessage_;
}

std::exception_ptr TDFeSendThread::Excecao() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return excecao_;
}

// Returns false when the deadline passes first. The condition is checked before waiting and after
// each wake-up, so neither an early finish nor a spurious wake-up misleads it.
bool TDFeSendThread::WaitUntil(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock<std::mutex> lock(stateMutex_);
  return stateChanged_.wait_until(lock, deadline, [this] { return doneLocked(); });
}

// May be called repeatedly: the first call sets FHttpDone, so the destructor's later call does not
// reach the adapter again.
void TDFeSendThread::Abort() {
  bool abortar;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    aborted_ = true;
    abortar = !FHttpDone;
    FHttpDone = true;
  }
  // Called after the lock is released, so Execute can publish its outcome even while the adapter
  // is still handling the abort.
  if (abortar) FSSLHttp->Abortar();
}

// --------------------------------------------------------------------- facade

TDFeSSL::TDFeSSL() { Clear(); }

TDFeSSL::~TDFeSSL() {
  // Sends given up earlier still use this facade's settings and lock: wait for them.
  abandonadas_.clear();
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

// Returns the facade to its defaults, with base adapters in place of the chosen ones; callers must
// choose their libraries again afterwards.
void TDFeSSL::Clear() {
  FSSLCryptClass.reset();
  FSSLHttpClass.reset();
  FSSLXmlSignClass.reset();
  FSSLCryptLib = cryNone;
  FSSLHttpLib = httpNone;
  FSSLXmlSignLib = xsNone;
  FSSLCryptClass = std::make_unique<TDFeSSLCryptClass>(*this);
  FSSLHttpClass = std::make_unique<TDFeSSLHttpClass>(*this);
  FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
  SSLType = LT_all;
  SSLDgst = dgstSHA1;
  StoreLocation = slCurrentUser;
  StoreName = "My";
  // Assigned directly rather than through the setters, because the adapter that held a certificate
  // is already gone. FSenha and FK go together, since one is of no use without the other.
  FArquivoPFX.clear();
  FDadosPFX.clear();
  FNumeroSerie.clear();
  FSenha.clear();
  FK.clear();
  ProxyHost.clear();
  ProxyPort.clear();
  ProxyUser.clear();
  ProxyPass.clear();
  TimeOut = 5000;
  TimeOutPorThread = false;
  NameSpaceURI.clear();
  UseCertificateHTTP = true;
  ArquivoCertificadosCA.clear();
  IgnorarCertificadoServidor = false;
}

// Replacing the adapter discards its loaded certificate, while choosing the same library again
// keeps it. Nothing is loaded here; that waits for the next use.
void TDFeSSL::setSSLCryptLib(TSSLCryptLib value) {
  if (value == FSSLCryptLib) return;
  FSSLCryptClass.reset();
  switch (value) {
    case cryOpenSSL: FSSLCryptClass = std::make_unique<TDFeOpenSSL>(*this); break;
    case cryWinCrypt: FSSLCryptClass = std::make_unique<TDFeWinCrypt>(*this); break;
    default: FSSLCryptClass = std::make_unique<TDFeSSLCryptClass>(*this);
  }
  FSSLCryptLib = value;
}

// A library with no factory gets the base adapter, whose Enviar throws. Choosing the current value
// again does nothing, so a factory registered later takes effect only once the choice has changed
// in between.
void TDFeSSL::setSSLHttpLib(TSSLHttpLib value) {
  if (value == FSSLHttpLib) return;
  FSSLHttpClass.reset();
  FSSLHttpLib = value;
  auto it = httpFactories().find(value);
  if (it != httpFactories().end())
    FSSLHttpClass = it->second(*this);
  else
    FSSLHttpClass = std::make_unique<TDFeSSLHttpClass>(*this);
}

void TDFeSSL::setSSLXmlSignLib(TSSLXmlSignLib value) {
  if (value == FSSLXmlSignLib) return;
  FSSLXmlSignClass.reset();
  if (value == xsXmlSec) {
    // The facade always keeps a signer, so a later Assinar gets the base message;
    // the choice then names that signer, or choosing the old library again would
    // be taken as no change and leave the base signer in place.
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
    FSSLXmlSignLib = xsNone;
    throw EOrvaDFeException(
        "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE DFE_SEM_XMLSEC}");
  }
  if (value == xsLibXml2)
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
  else
    FSSLXmlSignClass = std::make_unique<TDFeSSLXmlSignClass>(*this);
  // Recorded even when the base signer was used, so asking for the same value again counts as no
  // change.
  FSSLXmlSignLib = value;
}

// Also drops PFX bytes held in memory, so they cannot stand beside a path they did not come from.
// To have both, set the path first and the bytes after it.
void TDFeSSL::setArquivoPFX(const std::string& value) {
  if (value == FArquivoPFX) return;
  FArquivoPFX = value;
  FDadosPFX.clear();
  if (CertificadoLido()) DescarregarCertificado();
}

// Leaves the path and the serial number as they are; only the bytes and the loaded certificate
// change.
void TDFeSSL::setDadosPFX(const std::string& value) {
  if (value == FDadosPFX) return;
  FDadosPFX = value;
  if (CertificadoLido()) DescarregarCertificado();
}

void TDFeSSL::setNumeroSerie(const std::string& value) {
  if (value == FNumeroSerie) return;
  // Blanks go and letters become capitals, so "1a 2b" is stored as "1A2B". The test above compares
  // the value as given, so only the stored spelling counts as no change.
  FNumeroSerie = trim(asciiUpper(replaceAll(value, " ", "")));
  FDadosPFX.clear();
  if (CertificadoLido()) DescarregarCertificado();
}

// The same function scrambles and restores, so this works only while FK is the key FSenha was made
// with.
std::string TDFeSSL::Senha() const { return EmbaralharComChave(FSenha, FK); }

void TDFeSSL::setSenha(const std::string& value) {
  // Scrambles the new value with the current key to compare it with the stored one, so this must
  // come before FK is replaced.
  if (EmbaralharComChave(value, FK) == FSenha) return;
  FK = FormatDateTime("hhnnsszzz", Now());
  FSenha = EmbaralharComChave(value, FK);
  if (CertificadoLido()) DescarregarCertificado();
}

const CertContext* TDFeSSL::CertContextWinApi() {
  CarregarCertificadoSeNecessario();
  return FSSLCryptClass->GetCertContextWinApi();
}

// A text that declares UTF-8 in any spelling (quotes, blanks, letter case) gets
// its own declaration back, whatever the signer writes.
std::string TDFeSSL::Assinar(const std::string& conteudoXML, const std::string& docElement,
                             const std::string& infElement, const std::string& signatureNode,
                             const std::string& selectionNamespaces, const std::string& idSignature,
                             const std::string& idAttr) {
  // Taken from the original text before the hook and the signer run; it stays empty when the text
  // does not declare UTF-8, and then nothing is restored below.
  std::string declaracao = XmlDeclaraUtf8(conteudoXML) ? declaracaoXml(conteudoXML) : "";
  // The hook works on a copy. If it changes the text, its version is returned as the final result,
  // without signing and without restoring the declaration; if not, signing goes on as usual.
  if (AntesDeAssinar) {
    std::string alterado = conteudoXML;
    AntesDeAssinar(alterado, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    if (alterado != conteudoXML) return alterado;
  }
  std::string result = FSSLXmlSignClass->Assinar(conteudoXML, docElement, infElement, signatureNode,
                                                 selectionNamespaces, idSignature, idAttr);
  if (!declaracao.empty()) {
    // Only a declaration at the very start counts, so a processing instruction further in is not
    // cut out. If the input said encoding='utf-8' and the signer wrote encoding="UTF-8", the
    // signer's declaration is cut off by its length and the original put in front.
    std::string atual = startsWith(result, "<?") ? declaracaoXml(result) : "";
    if (atual.empty())
      result = declaracao + result;
    else if (atual != declaracao)
      result = declaracao + result.substr(atual.size());
  }
  return result;
}

std::string TDFeSSL::Enviar(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                            std::string mimeType) {
  // A certificate that cannot be read stops the call before anything leaves.
  if (UseCertificateHTTP) try {
      CarregarCertificadoSeNecessario();
    } catch (const EOrvaDFeNaoEnviado&) {
      throw;
    } catch (const std::exception& e) {
      // Other failures are turned into the "not sent" type, so the caller can tell that no request
      // went out; one already of that type passes unchanged.
      throw EOrvaDFeNaoEnviado(e.what());
    }
  if (mimeType.empty()) mimeType = kMimeTypePadrao;
  if (TimeOutPorThread) return enviarPorThread(conteudoXML, url, soapAction, mimeType);
  // The same mutex the workers hold, so a direct call waits for an abandoned send that is still
  // running.
  std::lock_guard<std::mutex> lock(FHttpSendCriticalSection);
  return FSSLHttpClass->Enviar(conteudoXML, url, soapAction, mimeType);
}

// Destroying an entry joins its thread, so only workers that have published their outcome are
// removed; a running one would block the caller.
void TDFeSSL::recolherThreadsTerminadas() {
  std::erase_if(abandonadas_, [](const std::unique_ptr<TDFeSendThread>& t) { return t->Terminated(); });
}

// Waits at most TimeOut milliseconds for the worker, then returns its answer or raises its
// failure. The time includes waiting for the send mutex, so an abandoned send that still holds it
// uses up this one's time.
std::string TDFeSSL::enviarPorThread(const std::string& conteudoXML, const std::string& url,
                                     const std::string& soapAction, const std::string& mimeType) {
  recolherThreadsTerminadas();
  // The deadline counts in milliseconds: whole seconds would stretch 5500 ms to
  // 5 s and make anything below 1000 ms give up before the send even starts.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeOut, 0));
  auto thread = std::make_unique<TDFeSendThread>(this, FSSLHttpClass.get(), conteudoXML, url, soapAction, mimeType);
  bool done = thread->WaitUntil(deadline);
  // Copied before the thread object is destroyed or moved away. An answer that lands between the
  // time-out and this read is still returned.
  std::string response = thread->Response();
  std::string message = thread->ExceptMessage();
  const std::exception_ptr excecao = thread->Excecao();
  if (done) {
    thread.reset();
  } else {
    thread->Abort();
    // Kept rather than destroyed, because the destructor would join and hold the caller past its
    // deadline. recolherThreadsTerminadas or the facade's destructor removes it later.
    abandonadas_.push_back(std::move(thread));
  }
  // The adapter's own end of a call, as it raised it: sent or not, in the shop's words.
  if (excecao) try {
      // Only the EOrvaDFeChamadaSemResposta family keeps its own type; the others are swallowed
      // here and reported below by their text.
      std::rethrow_exception(excecao);
    } catch (const EOrvaDFeChamadaSemResposta&) {
      throw;
    } catch (...) {
    }
  if (!message.empty()) throw EOrvaDFeException("Erro na thread de envio: " + message);
  // Covers a passed deadline as well as an adapter that came back with an empty text and no error.
  if (response.empty()) {
    std::fprintf(stderr, "Falha na comunicação com a SEFAZ: nenhuma resposta de %s em %d ms\n", url.c_str(), TimeOut);
    throw EOrvaDFeSemResposta("A SEFAZ não respondeu a tempo.");
  }
  return response;
}

bool TDFeSSL::Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro) {
  if (arqSchema.empty()) throw EOrvaDFeException("Arquivo de Schema não especificado");
  std::error_code ec;
  // The error_code form makes an unreachable path end in the message below rather than in a
  // filesystem exception. A directory is refused too.
  if (!std::filesystem::is_regular_file(arqSchema, ec))
    throw EOrvaDFeException("Arquivo \r\n" + arqSchema + "\r\n" + "Não encontrado");
  return FSSLXmlSignClass->Validar(conteudoXML, arqSchema, msgErro);
}

bool TDFeSSL::VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                                  const std::string& signatureNode, const std::string& selectionNamespaces,
                                  const std::string& idSignature, const std::string& idAttr) {
  msgErro.clear();
  return FSSLXmlSignClass->VerificarAssinatura(conteudoXML, msgErro, infElement, signatureNode, selectionNamespaces,
                                               idSignature, idAttr);
}

// The other CalcHash overloads and CalcHashArquivo end up here. tamanho rewinds the stream, so the
// hash covers all of it whatever its position was.
std::string TDFeSSL::CalcHash(std::istream* stream, TSSLDgst digest, TSSLHashOutput modoSaida, bool assina) {
  if (!stream) throw EOrvaDFeException("Stream inválido");
  if (tamanho(*stream) <= 0) throw EOrvaDFeException("Stream vazio");
  return codificar(FSSLCryptClass->CalcHash(*stream, digest, assina), modoSaida);
}

std::string TDFeSSL::CalcHash(const std::string& binaryString, TSSLDgst digest, TSSLHashOutput modoSaida, bool assina) {
  std::istringstream s(binaryString);
  return CalcHash(&s, digest, modoSaida, assina);
}

std::string TDFeSSL::CalcHash(const std::vector<std::string>& stringList, TSSLDgst digest, TSSLHashOutput modoSaida,
                              bool assina) {
  return CalcHash(juntarLinhas(stringList), digest, modoSaida, assina);
}

std::string TDFeSSL::CalcHashArquivo(const std::string& nomeArquivo, TSSLDgst digest, TSSLHashOutput modoSaida,
                                     bool assina) {
  // Binary mode matters on Windows: text mode would translate line breaks and the hash would cover
  // other bytes than the file's.
  std::ifstream f(nomeArquivo, std::ios::binary);
  if (!f) throw EOrvaDFeException("Arquivo: " + nomeArquivo + " não encontrado");
  return CalcHash(static_cast<std::istream*>(&f), digest, modoSaida, assina);
}

bool TDFeSSL::ValidarHash(std::istream* stream, TSSLDgst digest, const std::string& hash, bool assinado) {
  if (!stream) throw EOrvaDFeException("Stream inválido");
  if (tamanho(*stream) <= 0) throw EOrvaDFeException("Stream vazio");
  if (hash.empty()) throw EOrvaDFeException("Hash vazio");
  return FSSLCryptClass->ValidarHash(*stream, digest, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::string& sourceString, TSSLDgst digest, const std::string& hash, bool assinado) {
  std::istringstream s(sourceString);
  return ValidarHash(&s, digest, hash, assinado);
}

bool TDFeSSL::ValidarHash(const std::vector<std::string>& stringList, TSSLDgst digest, const std::string& hash,
                          bool assinado) {
  // Must join the lines exactly as CalcHash does, or a hash made from a list would not match the
  // same list here.
  return ValidarHash(juntarLinhas(stringList), digest, hash, assinado);
}

// Computes the standard HMAC from two plain hashes and returns raw bytes. With dgstSHA256, a
// 100-byte key exceeds the 64-byte block, so its 32-byte hash is used, padded with zeros to 64;
// with dgstSHA512 the same key fits and is padded to 128. An empty binaryString works, although
// CalcHash refuses empty input, because the pad always comes before it.
std::string TDFeSSL::CalcHMAC(const std::string& binaryString, const std::string& aKey, TSSLDgst digest) {
  const size_t blockSize = digest == dgstSHA512 ? 128 : 64;
  std::string key = aKey.size() > blockSize ? CalcHash(aKey, digest, outBinary, false) : aKey;
  key.resize(blockSize, '\0');
  std::string ipad(blockSize, '\0'), opad(blockSize, '\0');
  for (size_t i = 0; i < blockSize; ++i) {
    ipad[i] = static_cast<char>(key[i] ^ 0x36);
    opad[i] = static_cast<char>(key[i] ^ 0x5c);
  }
  std::string inner = CalcHash(ipad + binaryString, digest, outBinary, false);
  return CalcHash(opad + inner, digest, outBinary, false);
}

void TDFeSSL::CarregarCertificado() { FSSLCryptClass->CarregarCertificado(); }

void TDFeSSL::CarregarCertificadoSeNecessario() {
  if (!FSSLCryptClass->CertificadoLido()) FSSLCryptClass->CarregarCertificado();
}

void TDFeSSL::DescarregarCertificado() {
  if (FSSLCryptClass) FSSLCryptClass->DescarregarCertificado();
}

void TDFeSSL::LerCertificadosStore() { FSSLCryptClass->LerCertificadosStore(); }

// An empty serial number means nothing was chosen and leaves the settings alone. Otherwise
// setNumeroSerie unloads the old certificate, and loading at once makes a failure appear here
// rather than at the first send.
std::string TDFeSSL::SelecionarCertificado() {
  std::string serie = FSSLCryptClass->SelecionarCertificado();
  if (!serie.empty()) {
    setNumeroSerie(serie);
    CarregarCertificado();
  }
  return serie;
}

// Unloads first, so empty input returns false with the previous certificate already gone.
bool TDFeSSL::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  DescarregarCertificado();
  if (dadosX509Base64.empty()) return false;
  return FSSLCryptClass->CarregarCertificadoPublico(dadosX509Base64);
}

// Compares only when both numbers have 14 digits; a document with an 11-digit CPF, for instance,
// returns without an error. The document is checked first, so the certificate is not loaded
// needlessly. Numbers starting 12345678/0001 and 12345678/0002 match, being branches of one
// company.
void TDFeSSL::ValidarCNPJCertificado(const std::string& cnpjDocumento) {
  std::string documento = ApenasDigitos(cnpjDocumento);
  if (documento.size() != 14) return;
  std::string certificado = ApenasDigitos(CertCNPJ());
  if (certificado.size() != 14) return;
  std::string erro = ValidarCNPJ(documento);
  if (!erro.empty()) throw EOrvaDFeException("Erro CNPJ Documento: " + erro);
  // Branches of one company share the first 8 digits and may use one certificate.
  if (documento.substr(0, 8) != certificado.substr(0, 8))
    throw EOrvaDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
}

}  // namespace talvora::fiscal
