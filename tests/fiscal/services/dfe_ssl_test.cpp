// The security facade: sends (direct and on a worker thread with a time-out),
// declaration handling around signing, certificate settings that unload, the
// document-CNPJ check and the keyed hash.
#include "fiscal/services/dfe_ssl.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "fiscal/common/dfe_exception.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/limites.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::certificadosDeTeste;
using talvora::testing::kSenhaPFX;
using talvora::testing::mensagemDe;

// What the stand-in HTTP adapter does and what it saw; shared by the adapter of
// the facade and the ones its worker threads create.
struct EstadoHttp {
  // Responder, Falhar and Vazio end the send at once, while Bloquear holds it until Abortar is
  // called. A test that sets no mode gets its request echoed back.
  enum Modo { Responder, Falhar, Vazio, Bloquear } modo = Responder;
  // Enviar holds this mutex for its whole run except while it waits on cv. That gap is what lets
  // Abortar, or a test waiting for iniciado, get in.
  std::mutex m;
  std::condition_variable cv;
  bool iniciado = false;
  // Goes to true and never back, so a second blocking send on the same state would not block. The
  // fixture gives each test a new state.
  bool abortado = false;
  std::vector<std::string> mimeTypes;
  std::string proxyVisto;
};

class HttpFalso : public TDFeSSLHttpClass {
 public:
  HttpFalso(TDFeSSL& ssl, std::shared_ptr<EstadoHttp> estado) : TDFeSSLHttpClass(ssl), e_(std::move(estado)) {}
  std::string ClassName() const override { return "HttpFalso"; }
  // Hands on the same e_, so a send through an adapter created for a worker thread is recorded
  // where the test looks.
  std::unique_ptr<TDFeSSLHttpClass> Create(TDFeSSL& ssl) const override { return std::make_unique<HttpFalso>(ssl, e_); }
  std::string Enviar(const std::string& xml, const std::string&, const std::string&,
                     const std::string& mimeType) override {
    std::unique_lock<std::mutex> lock(e_->m);
    // Recorded before the mode is looked at, so failing and blocked sends leave an entry too. An
    // empty list therefore means that no send got this far.
    e_->mimeTypes.push_back(mimeType);
    e_->iniciado = true;
    e_->cv.notify_all();
    switch (e_->modo) {
      case EstadoHttp::Responder: return "<ret>" + xml + "</ret>";
      case EstadoHttp::Falhar: throw EOrvaDFeException("conexão recusada");
      case EstadoHttp::Vazio: return "";
      case EstadoHttp::Bloquear: break;
    }
    // The predicate covers an abort that arrived before the wait as well as spurious wake-ups.
    e_->cv.wait(lock, [this] { return e_->abortado; });
    // Reads the facade after its caller gave up: the facade must still be there.
    e_->proxyVisto = FpDFeSSL.ProxyHost;
    throw EOrvaDFeException("envio abortado");
  }
  void Abortar() override {
    std::lock_guard<std::mutex> lock(e_->m);
    e_->abortado = true;
    e_->cv.notify_all();
  }

 private:
  std::shared_ptr<EstadoHttp> e_;
};

class Envio : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda holds its own shared_ptr to the state instead of the fixture, so the registered
    // factory never points into a finished test. It is registered before setSSLHttpLib asks for
    // httpIndy.
    RegistrarAdaptadorHttp(httpIndy, [e = estado](TDFeSSL& s) { return std::make_unique<HttpFalso>(s, e); });
    ssl = std::make_unique<TDFeSSL>();
    ssl->setSSLHttpLib(httpIndy);
    ssl->UseCertificateHTTP = false;
    // A marker value: HttpFalso reads it back through the facade after an abort, which shows that
    // the facade was still intact then.
    ssl->ProxyHost = "proxy.teste";
    ssl->TimeOut = talvora::testing::kFolgaMs;
  }
  void TearDown() override {
    ssl.reset();
    RegistrarAdaptadorHttp(httpIndy, nullptr);
  }
  std::string enviar() { return ssl->Enviar("<consStatServ/>", "https://sefaz.example/ws", "acao"); }

  std::shared_ptr<EstadoHttp> estado = std::make_shared<EstadoHttp>();
  std::unique_ptr<TDFeSSL> ssl;
};

TEST_F(Envio, DiretoOuPorThreadComOTipoPadrao) {
  for (bool porThread : {false, true}) {
    ssl->TimeOutPorThread = porThread;
    EXPECT_EQ(enviar(), "<ret><consStatServ/></ret>") << porThread;
  }
  EXPECT_EQ(ssl->Enviar("<a/>", "https://x", "", "text/xml"), "<ret><a/></ret>");
  // Two sends through enviar(), which names no MIME type and gets the default, then one with its
  // own. The list can be read without the mutex because all three sends have returned.
  EXPECT_EQ(estado->mimeTypes, (std::vector<std::string>{"application/soap+xml; charset=utf-8",
                                                         "application/soap+xml; charset=utf-8", "text/xml"}));
}

// On the worker thread an exception comes back as text behind a prefix, and an empty answer counts
// as no answer, with the same message as a time-out.
TEST_F(Envio, FalhasDaThreadViramMensagens) {
  ssl->TimeOutPorThread = true;
  struct {
    EstadoHttp::Modo modo;
    const char* mensagem;
  } const casos[] = {
      {EstadoHttp::Falhar, "Erro na thread de envio: conexão recusada"},
      {EstadoHttp::Vazio, "A SEFAZ não respondeu a tempo."},
  };
  for (const auto& c : casos) {
    estado->modo = c.modo;
    EXPECT_EQ(mensagemDe([&] { enviar(); }), c.mensagem);
  }
  // Without the thread the adapter's own exception reaches the caller unchanged.
  ssl->TimeOutPorThread = false;
  estado->modo = EstadoHttp::Falhar;
  EXPECT_EQ(mensagemDe([&] { enviar(); }), "conexão recusada");
  // Here the constructor itself refuses its arguments. The empty action is not the reason, since
  // AbortDeUmEnvioEmCursoOFazFalhar passes one and runs; that leaves the empty URL and MIME type.
  EXPECT_EQ(mensagemDe([&] { TDFeSendThread(ssl.get(), &ssl->SSLHttpClass(), "<a/>", "", "", ""); }),
            "TDFeSendThread, parâmetros inválidos");
}

// The deadline counts milliseconds: a time-out below a second gives up at once
// instead of being rounded to nothing or stretched to whole seconds.
TEST_F(Envio, EnvioQueEsperavaOLockNaoComecaDepoisDoTimeout) {
  ssl->TimeOutPorThread = true;
  // With 0 the deadline has already passed by the time the worker can get the lock held below.
  ssl->TimeOut = 0;
  {
    // Keeps both workers from reaching the adapter. The inner scope must end before ssl.reset():
    // the workers need this lock to finish, the reset waits for them, and the lock belongs to the
    // facade being destroyed.
    std::lock_guard<std::mutex> ocupado(ssl->httpSendCriticalSection());
    EXPECT_EQ(mensagemDe([&] { enviar(); }), "A SEFAZ não respondeu a tempo.");
    EXPECT_THROW(enviar(), EOrvaDFeSemResposta);
  }
  ssl.reset();  // waits for the abandoned thread, which must not send any more
  // Both workers got the lock after their deadline, so neither may have entered Enviar.
  EXPECT_TRUE(estado->mimeTypes.empty());
}

TEST_F(Envio, ThreadAbandonadaNaoUsaAFachadaDestruida) {
  ssl->TimeOutPorThread = true;
  ssl->TimeOut = 0;
  // A send that does start now ends only through Abortar. The test never calls it, so destroying
  // the facade has to, or ssl.reset() would hang.
  estado->modo = EstadoHttp::Bloquear;
  EXPECT_EQ(mensagemDe([&] { enviar(); }), "A SEFAZ não respondeu a tempo.");
  ssl.reset();
  // Either the send never started, or it was aborted and finished while the
  // facade still existed (AddressSanitizer reports any later access).
  std::lock_guard<std::mutex> lock(estado->m);
  if (estado->iniciado) {
    EXPECT_TRUE(estado->abortado);
    EXPECT_EQ(estado->proxyVisto, "proxy.teste");
  }
}

TEST_F(Envio, AbortDeUmEnvioEmCursoOFazFalhar) {
  estado->modo = EstadoHttp::Bloquear;
  // Built directly, without the facade's Enviar, so no time-out applies and the test decides when
  // the send ends.
  TDFeSendThread thread(ssl.get(), &ssl->SSLHttpClass(), "<a/>", "https://x", "", "text/xml");
  {
    std::unique_lock<std::mutex> lock(estado->m);
    // Makes sure that Abort meets a send in progress and not one still to start. Enviar sets
    // iniciado under the same mutex, so the signal cannot be missed.
    estado->cv.wait(lock, [&] { return estado->iniciado; });
  }
  // Not a race: the blocked send can leave Enviar only once abortado is set, and nobody has set it
  // yet.
  EXPECT_FALSE(thread.Done());
  thread.Abort();
  EXPECT_TRUE(thread.WaitUntil(std::chrono::steady_clock::time_point::max()));
  // The thread keeps the bare exception text; the prefix "Erro na thread de envio: " seen in the
  // tests above is added when the send goes through the facade.
  EXPECT_EQ(thread.ExceptMessage(), "envio abortado");
  EXPECT_EQ(thread.Response(), "");
}

// ---------------------------------------------------------------- signing

class Assinatura : public ::testing::Test {
 protected:
  // Only settings are made here. No test of this fixture loads the certificate itself, so Assinar
  // has to do it on demand.
  void SetUp() override {
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setSSLXmlSignLib(xsLibXml2);
    ssl.setArquivoPFX((certificadosDeTeste() / "empresa.pfx").string());
    ssl.setSenha(kSenhaPFX);
  }
  TDFeSSL ssl;
  const std::string corpo = "<raiz><inf Id=\"I1\"><a>1</a></inf></raiz>";
};

TEST_F(Assinatura, DeclaracaoUtf8DaEntradaVoltaComoEra) {
  struct {
    const char* nome;
    std::string entrada;
    // Each expected start runs on into <raiz>, so it also proves that nothing, not even a line
    // break, was put between declaration and root.
    std::string inicioEsperado;
  } const casos[] = {
      {"minusculas", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + corpo,
       "<?xml version=\"1.0\" encoding=\"utf-8\"?><raiz>"},
      {"aspas simples e espacos", "<?xml version='1.0'  encoding = 'utf-8'?>" + corpo,
       "<?xml version='1.0'  encoding = 'utf-8'?><raiz>"},
      {"standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>" + corpo,
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><raiz>"},
      {"sem_declaracao", corpo, "<raiz><inf"},
  };
  for (const auto& c : casos) {
    std::string assinado = ssl.Assinar(c.entrada, "raiz", "inf");
    EXPECT_TRUE(startsWith(assinado, c.inicioEsperado)) << c.nome << ": " << assinado.substr(0, 80);
    // The search starts at 1 to skip a declaration at the very beginning; any hit after that would
    // be a second one inside the document.
    EXPECT_EQ(assinado.find("<?xml", 1), std::string::npos) << c.nome;
    std::string msg;
    // Checked on the text with its declaration in place, so putting the declaration back must not
    // disturb the signature.
    EXPECT_TRUE(ssl.VerificarAssinatura(assinado, msg, "inf")) << c.nome << ": " << msg;
  }
}

TEST_F(Assinatura, GanchoAntesDeAssinar) {
  int chamadas = 0;
  // While this is empty the hook only watches and Assinar signs by itself. Once filled, the hook
  // replaces the XML through its reference parameter.
  std::string trocarPor;
  ssl.AntesDeAssinar = [&](std::string& xml, const std::string& doc, const std::string& inf, const std::string&,
                           const std::string&, const std::string&) {
    ++chamadas;
    EXPECT_EQ(doc, "raiz");
    EXPECT_EQ(inf, "inf");
    if (!trocarPor.empty()) xml = trocarPor;
  };
  EXPECT_NE(ssl.Assinar(corpo, "raiz", "inf").find("<SignatureValue>"), std::string::npos);
  trocarPor = "<?xml version=\"1.0\"?><assinado-fora/>";
  // The replacement comes back untouched: it is not signed again, and its own declaration without
  // an encoding is not swapped for the UTF-8 one of the input.
  EXPECT_EQ(ssl.Assinar("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + corpo, "raiz", "inf"), trocarPor);
  EXPECT_EQ(chamadas, 2);
}

TEST_F(Assinatura, SignerRecusadoDeixaOSignerBase) {
  EXPECT_EQ(mensagemDe([&] { ssl.setSSLXmlSignLib(xsXmlSec); }),
            "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou {$DEFINE "
            "DFE_SEM_XMLSEC}");
  // A refused choice does not keep the libxml2 signer from SetUp. The base class takes its place,
  // and signing fails until a supported library is chosen.
  EXPECT_EQ(mensagemDe([&] { ssl.Assinar(corpo, "raiz", "inf"); }), "TDFeSSLXmlSignClass.Assinar, não implementado");
  // Choosing the working signer again brings it back.
  ssl.setSSLXmlSignLib(xsLibXml2);
  EXPECT_NE(ssl.Assinar(corpo, "raiz", "inf").find("<SignatureValue>"), std::string::npos);
}

// ---------------------------------------------------------------- certificate settings

TEST(AjustesDoCertificado, MudancaDeOrigemDescarregaRepeticaoNao) {
  TDFeSSL ssl;
  ssl.setSSLCryptLib(cryOpenSSL);
  ssl.setArquivoPFX((certificadosDeTeste() / "empresa.pfx").string());
  ssl.setSenha(kSenhaPFX);
  ssl.CarregarCertificado();
  struct {
    const char* nome;
    std::function<void()> mudar;
    bool continuaCarregado;
  } const casos[] = {
      {"mesma senha", [&] { ssl.setSenha(kSenhaPFX); }, true},
      {"mesma biblioteca", [&] { ssl.setSSLCryptLib(cryOpenSSL); }, true},
      {"mesmo arquivo", [&] { ssl.setArquivoPFX(ssl.ArquivoPFX()); }, true},
      {"outra senha", [&] { ssl.setSenha("4321"); }, false},
      {"outro arquivo", [&] { ssl.setArquivoPFX((certificadosDeTeste() / "pessoa.pfx").string()); }, false},
      {"outra biblioteca", [&] { ssl.setSSLCryptLib(cryWinCrypt); }, false},
  };
  for (const auto& c : casos) {
    // A row that unloaded the certificate also left a changed setting behind. After "outra senha"
    // the password is 4321, so all three settings are put back before loading again.
    if (!ssl.CertificadoLido()) {
      ssl.setSSLCryptLib(cryOpenSSL);
      ssl.setArquivoPFX((certificadosDeTeste() / "empresa.pfx").string());
      ssl.setSenha(kSenhaPFX);
      ssl.CarregarCertificado();
    }
    c.mudar();
    EXPECT_EQ(ssl.CertificadoLido(), c.continuaCarregado) << c.nome;
  }
  // Blanks are dropped and letters raised, so a serial number pasted in pairs, " 0a 1b ff ", is
  // stored as 0A1BFF.
  ssl.setNumeroSerie(" 0a 1b ff ");
  EXPECT_EQ(ssl.NumeroSerie(), "0A1BFF");
  EXPECT_EQ(ssl.DadosPFX(), "");
}

TEST(AjustesDoCertificado, CNPJDoDocumentoContraOCertificado) {
  struct {
    const char* pfx;
    // May carry punctuation. The first eight digits decide: 11222333 matches for 0001-81 and
    // 0002-62 alike, while 11444777 does not.
    const char* documento;
    const char* mensagem;  // "" passes
  } const casos[] = {
      {"empresa.pfx", "11.222.333/0001-81", ""},
      {"empresa.pfx", "11222333000262", ""},  // another branch of the company
      {"empresa.pfx", "11144477735", ""},     // a CPF is not checked
      {"empresa.pfx", "11444777000161", "O CNPJ do Documento é diferente do CNPJ do Certificado Digital"},
      {"pessoa.pfx", "11444777000161", ""},  // the certificate of a person has no CNPJ
  };
  for (const auto& c : casos) {
    // A new facade for each row, so no certificate is carried over from the row before.
    TDFeSSL ssl;
    ssl.setSSLCryptLib(cryOpenSSL);
    ssl.setArquivoPFX((certificadosDeTeste() / c.pfx).string());
    ssl.setSenha(kSenhaPFX);
    std::string m = mensagemDe([&] { ssl.ValidarCNPJCertificado(c.documento); });
    // mensagemDe returns "(nada levantado)" when nothing was thrown, so an empty expectation is
    // translated to that.
    EXPECT_EQ(m, *c.mensagem ? c.mensagem : "(nada levantado)") << c.pfx << " " << c.documento;
  }
  TDFeSSL ssl;
  ssl.setSSLCryptLib(cryOpenSSL);
  ssl.setArquivoPFX((certificadosDeTeste() / "empresa.pfx").string());
  ssl.setSenha(kSenhaPFX);
  // The company number matches, but the check digits should be 81 and not 00, so the document is
  // refused as malformed. Only the start is compared, as the validator's own text follows it.
  EXPECT_TRUE(startsWith(mensagemDe([&] { ssl.ValidarCNPJCertificado("11222333000100"); }), "Erro CNPJ Documento: "));
}

TEST(Hash, HMACDaRFC2202) {
  TDFeSSL ssl;
  ssl.setSSLCryptLib(cryOpenSSL);
  // The data comes first and the key second. The key is raw bytes, here twenty times 0x0b, and the
  // result is raw too, hence the conversion to hex.
  EXPECT_EQ(BytesParaHexMaiusculo(ssl.CalcHMAC("Hi There", std::string(20, '\x0b'), dgstSHA1)),
            "B617318655057264E28BC0B6FB378C8EF146BE00");
  EXPECT_EQ(BytesParaHexMaiusculo(ssl.CalcHMAC("what do ya want for nothing?", "Jefe", dgstSHA256)),
            "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
}

}  // namespace
}  // namespace talvora::fiscal
