// The security facade of the fiscal component: the one object through which XML
// is signed, validated and checked, hashes are computed and SOAP requests are
// sent. It owns three exchangeable adapters (crypto, HTTP, XML signer), each
// chosen by a setting, and holds the settings the adapters read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "fiscal/services/ssl_types.h"

namespace talvora::fiscal {

class TDFeSSL;
struct CertContext;

// Crypto adapter: certificate loading, certificate data, hashing and RSA signing.
// The base class is what "no library" gives: most operations refuse.
class TDFeSSLCryptClass {
 public:
  explicit TDFeSSLCryptClass(TDFeSSL& ssl);
  virtual ~TDFeSSLCryptClass();
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

  virtual std::string ClassName() const { return "TDFeSSLCryptClass"; }
  // The loaded certificate with its key, as the HTTP adapters present it.
  virtual const CertContext* GetCertContextWinApi() { return nullptr; }
  // The certificate as PKCS#12 bytes.
  virtual std::string GetCertPFXData();
  virtual void Clear();
  // Raw digest of the whole stream, or the raw RSA signature of that digest.
  virtual std::string CalcHash(std::istream& stream, TSSLDgst digest, bool assina);
  virtual bool ValidarHash(std::istream& stream, TSSLDgst digest, const std::string& hash, bool assinado);
  virtual void CarregarCertificado();
  virtual void DescarregarCertificado();
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  virtual bool CarregarCertificadoPublico(const std::string& dadosX509Base64);

  // Each of these loads the certificate first when nothing is loaded yet.
  std::string CertNumeroSerie();
  std::string CertIssuerName();
  std::string CertCertificadora();
  TDateTime CertDataVenc();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();
  bool CertificadoLido() const { return FpCertificadoLido; }
  TDadosCertificado& DadosCertificado() { return FpDadosCertificado; }
  TListaCertificados& ListaCertificados() { return FpListaCertificados; }

 protected:
  [[noreturn]] void naoSuportado(const std::string& operation) const;
  void carregarSeVazio();

  TDFeSSL& FpDFeSSL;
  TDadosCertificado FpDadosCertificado;
  TListaCertificados FpListaCertificados;
  bool FpCertificadoLido = false;
};

// HTTP adapter: one POST to a web service.
class TDFeSSLHttpClass {
 public:
  explicit TDFeSSLHttpClass(TDFeSSL& ssl) : FpDFeSSL(ssl) {}
  virtual ~TDFeSSLHttpClass() = default;
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

  virtual std::string ClassName() const { return "TDFeSSLHttpClass"; }
  virtual int GetHTTPResultCode() { return 0; }
  virtual int GetInternalErrorCode() { return 0; }
  virtual void ConfigurarHTTP(const std::string& url, const std::string& soapAction, const std::string& mimeType);
  // A new adapter of the same class, for the worker thread of a timed send.
  virtual std::unique_ptr<TDFeSSLHttpClass> Create(TDFeSSL& ssl) const;
  virtual std::string Enviar(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                             const std::string& mimeType);
  // May come from another thread while Enviar runs, or just before it starts; it
  // must make that send fail soon (the facade waits for it when it is destroyed).
  virtual void Abortar() {}

 protected:
  TDFeSSL& FpDFeSSL;
};

// XML signer: enveloped signatures, schema validation, signature checks.
class TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& ssl) : FpDFeSSL(ssl) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

  virtual std::string ClassName() const { return "TDFeSSLXmlSignClass"; }
  virtual std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& signatureNode,
                              const std::string& selectionNamespaces, const std::string& idSignature,
                              const std::string& idAttr);
  virtual bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro);
  virtual bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement,
                                   const std::string& signatureNode, const std::string& selectionNamespaces,
                                   const std::string& idSignature, const std::string& idAttr);

 protected:
  // The text before the last closing tag of docElement, the signature template and
  // that closing tag (what followed it is dropped).
  std::string InserirModeloDeAssinatura(const std::string& conteudoXML, bool addX509Data, const std::string& docElement,
                                        const std::string& idSignature, const std::string& idAttr);
  // The digest named by the SignatureMethod of a Signature element's text.
  static TSSLDgst DigestDoMetodoDeAssinatura(const std::string& xmlAssinatura);

  TDFeSSL& FpDFeSSL;
};

// Runs one send of the facade on a thread of its own, so the caller can give up
// after a time-out. The thread owns its HTTP adapter; its results are guarded.
class TDFeSendThread {
 public:
  TDFeSendThread(TDFeSSL* ssl, const TDFeSSLHttpClass* sslHttpClass, const std::string& conteudoXML,
                 const std::string& url, const std::string& soapAction, const std::string& mimeType);
  // Aborts a send still running and waits for the thread to end.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  bool Done() const;
  // The thread body has finished (whether or not it sent anything).
  bool Terminated() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return terminated_;
  }
  std::string Response() const;
  std::string ExceptMessage() const;
  // What ended the send in failure, as raised; null when nothing did.
  std::exception_ptr Excecao() const;
  // Makes a running send fail; the thread ends soon after.
  void Abort();
  // Waits until Done or the deadline, whichever comes first; true when Done.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline) const;

 private:
  void Execute(std::string conteudoXML, std::string url, std::string soapAction, std::string mimeType);
  bool doneLocked() const { return terminated_ || !response_.empty() || !exceptMessage_.empty(); }

  std::unique_ptr<TDFeSSLHttpClass> FSSLHttp;
  std::mutex& FHttpSendCriticalSection;
  mutable std::mutex stateMutex_;
  mutable std::condition_variable stateChanged_;
  bool FHttpDone = true;
  bool aborted_ = false;
  bool terminated_ = false;
  std::string response_;
  std::string exceptMessage_;
  std::exception_ptr excecao_;
  std::thread thread_;
};

// (var ConteudoXML, docElement, infElement, SignatureNode, SelectionNamespaces, IdSignature)
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& signatureNode, const std::string& selectionNamespaces, const std::string& idSignature)>;

// Where the HTTP adapters come from: this library's own are there from the start and
// a registration adds or replaces one. A choice without an adapter gets the base class.
using HttpAdapterFactory = std::function<std::unique_ptr<TDFeSSLHttpClass>(TDFeSSL&)>;
void RegistrarAdaptadorHttp(TSSLHttpLib lib, HttpAdapterFactory factory);

class TDFeSSL {
 public:
  TDFeSSL();
  virtual ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  void Clear();

  std::string Assinar(const std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
                      const std::string& signatureNode = "", const std::string& selectionNamespaces = "",
                      const std::string& idSignature = "", const std::string& idAttr = "");
  std::string Enviar(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                     std::string mimeType = "");
  bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro);
  bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro, const std::string& infElement = "",
                           const std::string& signatureNode = "", const std::string& selectionNamespaces = "",
                           const std::string& idSignature = "", const std::string& idAttr = "");

  // A null stream raises "Stream inválido".
  std::string CalcHash(std::istream* stream, TSSLDgst digest, TSSLHashOutput modoSaida = outHexa, bool assina = false);
  std::string CalcHash(const std::string& binaryString, TSSLDgst digest, TSSLHashOutput modoSaida = outHexa,
                       bool assina = false);
  std::string CalcHash(const std::vector<std::string>& stringList, TSSLDgst digest, TSSLHashOutput modoSaida = outHexa,
                       bool assina = false);
  std::string CalcHashArquivo(const std::string& nomeArquivo, TSSLDgst digest, TSSLHashOutput modoSaida = outHexa,
                              bool assina = false);
  bool ValidarHash(std::istream* stream, TSSLDgst digest, const std::string& hash, bool assinado = false);
  bool ValidarHash(const std::string& sourceString, TSSLDgst digest, const std::string& hash, bool assinado = false);
  bool ValidarHash(const std::vector<std::string>& stringList, TSSLDgst digest, const std::string& hash,
                   bool assinado = false);
  std::string CalcHMAC(const std::string& binaryString, const std::string& aKey, TSSLDgst digest);

  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore();
  std::string SelecionarCertificado();
  virtual bool CarregarCertificadoPublico(const std::string& dadosX509Base64);
  void ValidarCNPJCertificado(const std::string& cnpjDocumento);

  // Adapter choices: writing one re-creates that adapter.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void setSSLCryptLib(TSSLCryptLib value);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void setSSLHttpLib(TSSLHttpLib value);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void setSSLXmlSignLib(TSSLXmlSignLib value);

  // Certificate source: a change unloads a loaded certificate.
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void setArquivoPFX(const std::string& value);
  const std::string& DadosPFX() const { return FDadosPFX; }
  void setDadosPFX(const std::string& value);
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  void setNumeroSerie(const std::string& value);
  std::string Senha() const;
  void setSenha(const std::string& value);

  // Plain settings the adapters read when they need them.
  TSSLType SSLType = LT_all;
  TSSLDgst SSLDgst = dgstSHA1;
  TSSLStoreLocation StoreLocation = slCurrentUser;
  std::string StoreName = "My";
  std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
  int TimeOut = 5000;
  // The longest a whole call may last, in milliseconds, whatever its server
  // sends meanwhile.
  long TempoTotal = kTempoTotalDaChamadaMs;
  bool TimeOutPorThread = false;
  std::string NameSpaceURI;
  bool UseCertificateHTTP = true;
  // The web services' certificates are verified (chain, dates, host name) against
  // the system's roots plus this PEM bundle, since some authorities' roots are
  // not in the system's store; the skip is for diagnosis only.
  std::string ArquivoCertificadosCA;
  // The PKCS#11 module of the tokens and smart cards (the token maker's); empty
  // is the p11-kit proxy, which brings every module the machine registered.
  std::string ModuloPKCS11;
  bool IgnorarCertificadoServidor = false;
  TDFeSSLAntesDeAssinar AntesDeAssinar;

  bool CertificadoLido() const { return FSSLCryptClass && FSSLCryptClass->CertificadoLido(); }
  const CertContext* CertContextWinApi();
  std::string CertNumeroSerie() { return FSSLCryptClass->CertNumeroSerie(); }
  TDateTime CertDataVenc() { return FSSLCryptClass->CertDataVenc(); }
  std::string CertCertificadora() { return FSSLCryptClass->CertCertificadora(); }
  std::string CertIssuerName() { return FSSLCryptClass->CertIssuerName(); }
  std::string CertSubjectName() { return FSSLCryptClass->CertSubjectName(); }
  std::string CertRazaoSocial() { return FSSLCryptClass->CertRazaoSocial(); }
  std::string CertCNPJ() { return FSSLCryptClass->CertCNPJ(); }
  TSSLTipoCertificado CertTipo() { return FSSLCryptClass->CertTipo(); }
  TDadosCertificado& DadosCertificado() { return FSSLCryptClass->DadosCertificado(); }
  TListaCertificados& ListaCertificados() { return FSSLCryptClass->ListaCertificados(); }
  int HTTPResultCode() { return FSSLHttpClass->GetHTTPResultCode(); }
  int InternalErrorCode() { return FSSLHttpClass->GetInternalErrorCode(); }

  TDFeSSLCryptClass& SSLCryptClass() { return *FSSLCryptClass; }
  TDFeSSLHttpClass& SSLHttpClass() { return *FSSLHttpClass; }
  TDFeSSLXmlSignClass& SSLXmlSignClass() { return *FSSLXmlSignClass; }
  // Serialises every HTTP send of the facade, its worker threads' too.
  std::mutex& httpSendCriticalSection() { return FHttpSendCriticalSection; }

 private:
  std::string enviarPorThread(const std::string& conteudoXML, const std::string& url, const std::string& soapAction,
                              const std::string& mimeType);
  void recolherThreadsTerminadas();

  std::mutex FHttpSendCriticalSection;
  // Sends given up after a time-out; they end when their aborted send fails and
  // are joined before the facade goes, so none of them outlives it.
  std::vector<std::unique_ptr<TDFeSendThread>> abandonadas_;

  TSSLCryptLib FSSLCryptLib = cryNone;
  TSSLHttpLib FSSLHttpLib = httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = xsNone;
  std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;

  std::string FArquivoPFX, FDadosPFX, FNumeroSerie;
  std::string FSenha;  // scrambled under FK
  std::string FK;
};

}  // namespace talvora::fiscal
