// Certificates on a token or smart card (A3). SoftHSM stands in for the card:
// a token made once per test program holds the test certificate and its RSA
// key, reached through a module of ours that counts the PIN presentations and
// can play a blocked card. The key signs an NFC-e and authenticates the HTTPS
// client without leaving the device.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "fiscal/services/certificate_store.h"
#include "fiscal/services/dfe_ssl.h"
#include "fiscal/services/orva_nfe.h"
#include "fiscal/services/pkcs11_token.h"
#include "fiscal/services/web_services.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "tests/fiscal/services/autoridade_teste.h"
#include "tests/fiscal/services/mensagem_de.h"
#include "tests/fiscal/services/orva_nfe_teste.h"
#include "tests/fiscal/services/servidor_https_teste.h"
#include "tests/fiscal/services/test_certificates.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

namespace talvora::fiscal {
namespace {

using talvora::testing::certificadosDeTeste;
using talvora::testing::mensagemDe;
using talvora::testing::RequisicaoRecebida;
using talvora::testing::ScopedEnv;
using talvora::testing::TempDir;

const char* const kPIN = "1234";
const char* const kSerieCartao = "0C3A";
const char* const kPINErrado =
    "O cartão não pode ser acessado porque o PIN errado foi apresentado.";
const char* const kPINBloqueado =
    "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido";
const char* const kCartaoFechado = "Chave privada do certificado não encontrada no cartão: verifique o PIN";

// The token, made the first time a test asks for it. SoftHSM reads where its
// tokens are when a program starts it; the program may already have started
// the machine's SoftHSM through the p11-kit proxy (the default module), so the
// tests start a copy of their own while the setting points at the test token.
class TokenDeTeste {
 public:
  TokenDeTeste() {
    const auto certs = certificadosDeTeste();
    const auto copia = pasta / "libsofthsm2-teste.so";
    std::filesystem::copy_file(TALVORA_SOFTHSM2_MODULO, copia);
    std::filesystem::create_directories(pasta / "tokens");
    const auto conf = pasta.write("softhsm2.conf", "directories.tokendir = " + (pasta / "tokens").string() +
                                                       "\nobjectstore.backend = file\nlog.level = ERROR\n");
    ScopedEnv softhsm("SOFTHSM2_CONF", conf.string());
    ScopedEnv real("TALVORA_ESPIAO_MODULO", copia.string());
    const std::string quieto = " >/dev/null 2>&1";
    pronto = talvora::testing::executar("softhsm2-util --init-token --free --label TALVORA --so-pin 5678 --pin " +
                                        std::string(kPIN) + quieto) == 0 &&
             talvora::testing::executar("softhsm2-util --import '" + (certs / "token.key").string() +
                                        "' --token TALVORA --label cartao --id 0C3A --pin " + kPIN + quieto) == 0 &&
             talvora::testing::executar("pkcs11-tool --module '" + copia.string() +
                                        "' --token-label TALVORA --login --pin " + kPIN + " --write-object '" +
                                        (certs / "token.der").string() +
                                        "' --type cert --id 0C3A --label cartao" + quieto) == 0;
    if (pronto) AbrirModuloPKCS11(modulo);
    espiao = dlopen(modulo.c_str(), RTLD_NOW | RTLD_NOLOAD);
  }

  int logins() const { return funcao<int (*)()>("espiao_logins")(); }
  int logouts() const { return funcao<int (*)()>("espiao_logouts")(); }
  void bloquear(bool sim) const { funcao<void (*)(int)>("espiao_bloquear")(sim); }
  void falharLogout(bool sim) const { funcao<void (*)(int)>("espiao_falhar_logout")(sim); }

  TempDir pasta;
  const std::string modulo = TALVORA_PKCS11_ESPIAO;
  bool pronto = false;

 private:
  template <typename F>
  F funcao(const char* nome) const {
    return reinterpret_cast<F>(dlsym(espiao, nome));
  }
  void* espiao = nullptr;
};

TokenDeTeste& token() {
  static TokenDeTeste t;
  return t;
}

// A facade with the program's crypto adapter, set to the card's certificate.
void paraOCartao(TDFeSSL& ssl, const std::string& pin) {
  ssl.setSSLCryptLib(cryWinCrypt);
  ssl.ModuloPKCS11 = token().modulo;
  ssl.setNumeroSerie(kSerieCartao);
  ssl.setSenha(pin);
}

// A signature of the card, checked against the certificate; "" when it holds.
std::string assinaturaDoCartao(TDFeSSL& ssl) {
  try {
    const std::string assinatura = ssl.CalcHash(std::string("venda 1"), dgstSHA256, outBinary, true);
    return ssl.ValidarHash(std::string("venda 1"), dgstSHA256, assinatura, true) ? "" : "assinatura não confere";
  } catch (const EOrvaDFeException& e) {
    return e.what();
  }
}

class CertificadoNoCartao : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(token().pronto) << "o token de teste não pôde ser criado"; }
  void TearDown() override {
    token().bloquear(false);
    token().falharLogout(false);
  }
};

TEST_F(CertificadoNoCartao, AssinaEAutorizaNFCeComAChaveDoCartaoEUmSoPIN) {
  auto& servidor = talvora::testing::servidorHttps();
  servidor.limpar();
  teste::Autoridade autoridade;
  servidor.responderCom([&](const RequisicaoRecebida& r) { return autoridade.responder(r); });
  teste::ComponenteDeTeste t;
  TConfiguracoesNFe& c = t.orva.Configuracoes();
  c.Geral().setSSLCryptLib(cryWinCrypt);
  c.Geral().setSSLHttpLib(httpWinHttp);
  c.Certificados().setArquivoPFX("");
  c.Certificados().setNumeroSerie(kSerieCartao);
  c.Certificados().setSenha(kPIN);
  t.orva.SSL()->ModuloPKCS11 = token().modulo;
  c.WebServices().setArquivoCertificadosCA(talvora::testing::arquivoCAServidor().string());
  c.WebServices().setParams(
      replaceAll(talvora::testing::readFile(std::string(TALVORA_TEST_DIR) + "/fixtures/servicos-teste.ini"),
                 "{servidor}", servidor.url("")));
  t.orva.SetWebServices(std::make_unique<TWebServices>(t.orva));
  NotaFiscal& nota = teste::novaNFCe(t);
  autoridade.fila("/aut", [](const RequisicaoRecebida& r) {
    return teste::retEnviNFe(104, teste::protocolo(teste::chaveDoPedido(r), teste::digestDoPedido(r)));
  });
  const int loginsAntes = token().logins();

  ASSERT_TRUE(t.orva.Enviar(1, false, true));

  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_EQ(autoridade.problemas(), std::vector<std::string>{});  // xmlsec1 verified the signature there
  const auto reqs = servidor.requisicoes();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_NE(reqs[0].certificadoCliente.find("EMPRESA CARTAO LTDA"), std::string::npos) << reqs[0].certificadoCliente;
  EXPECT_EQ(reqs[0].versaoTls, "TLSv1.3");  // the handshake's RSA-PSS signature is the card's raw operation
  const std::string lote = teste::documentoDoPedido(reqs[0].corpo);
  EXPECT_EQ(teste::assinaturaConfere(lote, "infNFe"), "");
  EXPECT_EQ(teste::entre(lote, "<X509Certificate>", "</X509Certificate>"),
            BytesParaBase64(talvora::testing::lerCertificado("token.der")));
  // Signing and the HTTPS handshake: one PIN presentation.
  EXPECT_EQ(token().logins() - loginsAntes, 1);
  TDFeSSL& ssl = *t.orva.SSL();
  EXPECT_EQ(ssl.CertTipo(), tpcA3);
  EXPECT_EQ(ssl.CertRazaoSocial(), "EMPRESA CARTAO LTDA");
  EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");
  EXPECT_EQ(ssl.CertNumeroSerie(), kSerieCartao);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", ssl.CertDataVenc()), "2045-12-31");
}

// A wrong or blocked PIN raises the card's message and empties the password,
// so the next load does not try the card with it again; without a PIN the card
// stays closed and its key signs nothing.
TEST_F(CertificadoNoCartao, PINErradoOuBloqueado) {
  const struct {
    const char* nome;
    const char* pin;
    bool bloqueado;
    const char* mensagem;
  } casos[] = {
      {"PIN errado", "9999", false, kPINErrado},
      {"cartão bloqueado", kPIN, true, kPINBloqueado},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    token().bloquear(caso.bloqueado);
    TDFeSSL ssl;
    paraOCartao(ssl, caso.pin);
    EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }), caso.mensagem);
    EXPECT_EQ(ssl.Senha(), "");
    EXPECT_FALSE(ssl.CertificadoLido());

    const int loginsAntes = token().logins();
    ssl.CarregarCertificado();
    EXPECT_EQ(token().logins(), loginsAntes);
    EXPECT_EQ(ssl.CertTipo(), tpcA3);
    EXPECT_EQ(assinaturaDoCartao(ssl), kCartaoFechado);

    // A component made anew from the same settings does not try a wrong PIN
    // again (each try brings the card nearer to blocking); a blocked card is
    // asked again, as it may have been unblocked meanwhile.
    TDFeSSL outro;
    paraOCartao(outro, caso.pin);
    EXPECT_EQ(mensagemDe([&] { outro.CarregarCertificado(); }), caso.mensagem);
    EXPECT_EQ(token().logins() - loginsAntes, caso.bloqueado ? 1 : 0);
    token().bloquear(false);
  }
  // The right PIN opens the card.
  const int loginsAntes = token().logins();
  TDFeSSL certo;
  paraOCartao(certo, kPIN);
  certo.CarregarCertificado();
  EXPECT_EQ(token().logins() - loginsAntes, 1);
  EXPECT_EQ(assinaturaDoCartao(certo), "");
}

// The PIN goes to the card once per serial number, whichever facade loads it,
// until that certificate is unloaded; the unload withdraws it and a failure of
// that step does not stop the unload.
TEST_F(CertificadoNoCartao, PINApresentadoUmaVezAteDescarregar) {
  const int loginsAntes = token().logins();
  const int logoutsAntes = token().logouts();
  TDFeSSL primeiro;
  paraOCartao(primeiro, kPIN);
  primeiro.CarregarCertificado();
  EXPECT_EQ(assinaturaDoCartao(primeiro), "");
  EXPECT_EQ(assinaturaDoCartao(primeiro), "");

  TDFeSSL segundo;
  paraOCartao(segundo, "9999");  // never shown to the card: its PIN was presented
  segundo.CarregarCertificado();
  EXPECT_EQ(segundo.Senha(), "9999");
  EXPECT_EQ(assinaturaDoCartao(segundo), "");
  EXPECT_EQ(token().logins() - loginsAntes, 1);

  token().falharLogout(true);
  primeiro.DescarregarCertificado();
  EXPECT_FALSE(primeiro.CertificadoLido());
  EXPECT_EQ(token().logouts() - logoutsAntes, 1);
  EXPECT_EQ(assinaturaDoCartao(segundo), kCartaoFechado);
  token().falharLogout(false);

  primeiro.CarregarCertificado();
  EXPECT_EQ(token().logins() - loginsAntes, 2);
  EXPECT_EQ(assinaturaDoCartao(primeiro), "");
}

// A card that cannot sign the HTTPS handshake (no PIN presented) says why.
TEST_F(CertificadoNoCartao, HandshakeSemPINDizPorque) {
  auto& servidor = talvora::testing::servidorHttps();
  servidor.limpar();
  TDFeSSL ssl;
  paraOCartao(ssl, "");
  ssl.setSSLHttpLib(httpWinHttp);
  ssl.ArquivoCertificadosCA = talvora::testing::arquivoCAServidor().string();
  const auto f = talvora::testing::falhaDe([&] { ssl.Enviar("<a/>", servidor.url("/sta"), "acao"); });
  EXPECT_EQ(f.classe, "NaoEnviado");
  EXPECT_EQ(f.texto, std::string(kCartaoFechado) + ". Nada foi enviado.");
  EXPECT_EQ(servidor.quantidade(), 0u);
}

// The picker answers what the test chose, and tells what it was offered.
struct SeletorDoCartao : SeletorCertificado {
  std::string escolha;
  std::vector<std::pair<std::string, TSSLTipoCertificado>> oferecidos;
  std::string Selecionar(const TListaCertificados& lista, const std::string&, const std::string&) override {
    for (int i = 0; i < lista.Count(); ++i)
      oferecidos.emplace_back(lista.GetObject(i).NumeroSerie, lista.GetObject(i).Tipo);
    return escolha;
  }
};

TEST_F(CertificadoNoCartao, SeletorListaOCartaoAoLadoDaPasta) {
  TempDir dir;
  ScopedEnv store("TALVORA_CERT_STORE", dir.path().string());
  ImportarPFX(slCurrentUser, "My", talvora::testing::lerCertificado("empresa.pfx"), talvora::testing::kSenhaPFX);
  auto seletor = std::make_shared<SeletorDoCartao>();
  seletor->escolha = kSerieCartao;
  DefinirSeletorCertificado(seletor);
  TDFeSSL ssl;
  paraOCartao(ssl, kPIN);
  ssl.setNumeroSerie("");

  EXPECT_EQ(ssl.SelecionarCertificado(), kSerieCartao);
  DefinirSeletorCertificado(nullptr);

  const std::vector<std::pair<std::string, TSSLTipoCertificado>> esperados = {{"0A1B", tpcA1},
                                                                             {kSerieCartao, tpcA3}};
  EXPECT_EQ(seletor->oferecidos, esperados);
  EXPECT_EQ(ssl.CertTipo(), tpcA3);
  EXPECT_EQ(ssl.CertRazaoSocial(), "EMPRESA CARTAO LTDA");
  EXPECT_EQ(assinaturaDoCartao(ssl), "");
  // The key stays on the card.
  EXPECT_EQ(mensagemDe([&] { ssl.SSLCryptClass().GetCertPFXData(); }), "Certificado não permite Exportar Chave Privada.");

  ssl.LerCertificadosStore();
  ASSERT_EQ(ssl.ListaCertificados().Count(), 2);
  EXPECT_EQ(ssl.ListaCertificados().GetObject(0).NumeroSerie, "0A1B");
  EXPECT_EQ(ssl.ListaCertificados().GetObject(1).NumeroSerie, kSerieCartao);
}

// A module set by the shop that cannot be loaded says so; the default one
// missing only means no tokens.
TEST_F(CertificadoNoCartao, ModuloQueNaoCarrega) {
  TDFeSSL ssl;
  paraOCartao(ssl, kPIN);
  ssl.ModuloPKCS11 = (token().pasta / "nao-existe.so").string();
  const std::string motivo = "Módulo PKCS#11 \"" + ssl.ModuloPKCS11 + "\" não pôde ser carregado: ";
  EXPECT_EQ(mensagemDe([&] { ssl.CarregarCertificado(); }).rfind("Certificado \"0C3A\" não encontrado! (" + motivo, 0),
            0u);
  TempDir dir;
  ScopedEnv store("TALVORA_CERT_STORE", dir.path().string());
  EXPECT_EQ(mensagemDe([&] { ssl.LerCertificadosStore(); }).rfind(motivo, 0), 0u);
}

// A damaged module is refused naming it, before the loader maps it: a library
// cut short, as an interrupted copy leaves it, made the loader fault (SIGBUS)
// and end the program. Run in a process of its own, so the fault fails the
// case and not the program. TALVORA_MODULOS_DANIFICADOS is the fixtures' folder.
TEST(ModuloDanificado, DISABLED_RecusadoSemCarregar) {
  const char* pasta = std::getenv("TALVORA_MODULOS_DANIFICADOS");
  ASSERT_NE(pasta, nullptr);
  const std::pair<const char*, const char*> casos[] = {
      {"cortado.so", "está incompleto: um segmento vai até o byte "},
      {"cabecalho-cortado.so", "o cabeçalho ELF está incompleto (o arquivo tem 40 bytes)"},
      {"texto.so", "não é uma biblioteca ELF"},
  };
  for (const auto& [arquivo, motivo] : casos) {
    SCOPED_TRACE(arquivo);
    const std::string caminho = (std::filesystem::path(pasta) / arquivo).string();
    const std::string mensagem = mensagemDe([&] { AbrirModuloPKCS11(caminho); });
    EXPECT_EQ(mensagem.rfind("Módulo PKCS#11 \"" + caminho + "\" não pôde ser carregado: " + motivo, 0), 0u)
        << mensagem;
  }
}

TEST(ModuloDanificado, CortadoNaCopiaERecusadoSemDerrubarOPrograma) {
  TempDir pasta;
  std::ifstream real(TALVORA_SOFTHSM2_MODULO, std::ios::binary);
  const std::string inteiro((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
  ASSERT_GT(inteiro.size(), 4096u * 4);
  pasta.write("cortado.so", inteiro.substr(0, 4096));
  pasta.write("cabecalho-cortado.so", inteiro.substr(0, 40));
  pasta.write("texto.so", "isto não é uma biblioteca\n");
  const auto log = pasta / "caso.log";
  const pid_t filho = talvora::testing::iniciarCasoEmProcesso(
      "ModuloDanificado.DISABLED_RecusadoSemCarregar", {{"TALVORA_MODULOS_DANIFICADOS", pasta.path().string()}}, log);
  const bool terminou = talvora::testing::esperarProcesso(filho);
  std::ifstream saida(log);
  EXPECT_TRUE(terminou) << std::string((std::istreambuf_iterator<char>(saida)), std::istreambuf_iterator<char>());
}

}  // namespace
}  // namespace talvora::fiscal
