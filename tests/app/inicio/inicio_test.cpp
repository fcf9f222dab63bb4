/*
 * Runs executarInicio, and the main window that calls it, against fake screens and a local HTTP
 * server, then checks which screens opened, in what order, and what the result carries. The
 * fixture starts with services that succeed, and a test or table row replaces just the answers it
 * is about. TelasFalsas records the screens in one list, which is compared whole, so an extra,
 * absent or swapped screen fails. Rows of a table share one fixture, so whatever a row changes has
 * to be put back before the next.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "app/controller_ini_file.h"
#include "app/inicializacao.h"
#include "app/verificacao_versao.h"
#include "app/view_principal.h"
#include "persistence/facade.h"
#include "tests/app/inicio/inicio_teste.h"
#include "tests/app/servidor_http_teste.h"
#include "tests/support/limites.h"

namespace talvora::app {
namespace {

using testing::PastaTalvora;
using testing::ServidorHttpTeste;

// The start-up's screens, answering as the test says and recording what opened.
class TelasFalsas : public iTelasInicio, public iTelaVersao {
 public:
  std::vector<std::string> abertas;
  bool splash = true;
  // An accepted login unless a case says otherwise; assigning {} acts out a login that gave no
  // user.
  TSaidaLOGIN login{true, "USER"};

  // Its first line: the lines below it say why, which a test of its own checks.
  void exibirMensagem(const std::string& texto) override {
    // Without a line break find gives npos, and substr then keeps the whole text.
    abertas.push_back("mensagem " + texto.substr(0, texto.find('\n')));
  }
  void abrirAssistenteBanco() override { abertas.push_back("assistente"); }
  bool abrirSplash() override {
    abertas.push_back("splash");
    return splash;
  }
  TSaidaLOGIN abrirLogin() override {
    abertas.push_back("login");
    return login;
  }
  // The same object serves both interfaces, so the version check's waits and messages land in the
  // same list, in order, as the start-up's screens.
  iTelaVersao& telaVersao() override { return *this; }
  void mostrarEspera(const std::string& texto) override { abertas.push_back("espera " + texto); }
  // Leaves no entry, so an expected list ends with the wait text or with the message that follows
  // it.
  void fecharEspera() override {}
};

struct Inicio : ::testing::Test {
  Inicio() {
    s.conectarBanco = [](const std::filesystem::path&) { return true; };
    s.criarSessao = [] {};
    // Reads caixa when called, not now, so a test may set it after construction. An empty value
    // means the computer is not a cash register; 3 comes out as "CAIXA 3".
    s.numeroCaixa = [this] { return caixa; };
    s.host = std::make_shared<FixedHostInfo>("CAIXA-LOJA", "192.168.0.15");
    s.suporte.servidorVersao = servidor.endereco();
    s.suporte.tempoConexaoMs = testing::kFolgaMs;
    s.suporte.tempoLimiteMs = testing::kFolgaMs;
    s.arquivoVersaoLocal = pasta.path() / "configs.json";
    s.versaoExecutavel = "1.0.0.28";
  }
  void publicar(const std::string& versao) {
    // The version is pasted into the JSON as it is, so it must hold no quotes or backslashes.
    servidor.responder("/update.json",
                       {200, R"({"Sistema":"TalvoraPDV","Versao":")" + versao + R"(","Observacao":""})"});
  }
  void versaoLocal(const std::string& versao) {
    // The temporary stream truncates the file and closes it at the end of the statement, so the
    // content is complete on disk before the start-up reads it.
    std::ofstream(s.arquivoVersaoLocal) << R"({"ControleVersao":[{"Sistema":"TalvoraPDV","Versao":")" << versao
                                        << "\"}]}\n";
  }

  // Declared first: its path is ready for the constructor body, and the folder goes away after the
  // other members.
  PastaTalvora pasta;
  ServidorHttpTeste servidor;
  ServicosInicio s;
  std::optional<int> caixa;
  TelasFalsas telas;
};

TEST_F(Inicio, FailuresBeforeTheLoginEndTheProgramAfterTheRightScreens) {
  struct Caso {
    const char* nome;
    std::function<void(Inicio&)> preparar;
    std::vector<std::string> abertas;
  };
  // A connection that raises gets a message and the assistant, while one that answers false ends
  // the program with no screen at all. The later rows stop one step further on each time.
  const Caso casos[] = {
      {"connection raises",
       [](Inicio& t) { t.s.conectarBanco = [](const auto&) -> bool { throw std::runtime_error("refused"); }; },
       {"mensagem Error de conexão com o banco de dados!", "assistente"}},
      {"connection answers false", [](Inicio& t) { t.s.conectarBanco = [](const auto&) { return false; }; }, {}},
      {"session controller raises",
       [](Inicio& t) { t.s.criarSessao = [] { throw std::runtime_error("no settings row"); }; },
       {"assistente"}},
      {"schema check fails", [](Inicio& t) { t.telas.splash = false; }, {"splash", "assistente"}},
      {"no login", [](Inicio& t) { t.telas.login = {}; }, {"splash", "login"}},
  };
  for (const auto& c : casos) {
    Inicio& t = *this;
    t.telas = {};
    // The previous row's lambdas would otherwise stay in s and end this row at the wrong step.
    // Assigning {} to telas likewise brings back the passing splash and login.
    t.s.conectarBanco = [](const std::filesystem::path&) { return true; };
    t.s.criarSessao = [] {};
    c.preparar(t);
    const ResultadoInicio r = executarInicio(t.telas, t.s);
    EXPECT_TRUE(r.encerrar) << c.nome;
    EXPECT_EQ(t.telas.abertas, c.abertas) << c.nome;
  }
}

// The name written here has a capital B, "connFireBird.ini", unlike the "connFirebird.ini" that
// escreverConexao uses by default. Answering false ends the start-up as soon as the path is
// captured.
TEST_F(Inicio, TheConnectionComesFromTheOneSettingsFileWhateverItsSpelling) {
  pasta.escreverConexao("x", "connFireBird.ini");
  std::filesystem::path aberto;
  s.conectarBanco = [&](const std::filesystem::path& p) {
    aberto = p;
    return false;
  };
  executarInicio(telas, s);
  EXPECT_EQ(aberto, pasta.path() / "connFireBird.ini");
}

TEST_F(Inicio, VersionComparisonAgainstThePublishedFile) {
  struct Caso {
    const char* publicada;
    const char* local;
    bool anuncia;
  };
  const Caso casos[] = {
      {"1.2.0.0", "1.1.9.9", true},
      {"1.1.9.9", "1.1.9.9", false},
      {"1.0.0.28", "1.0.0.27", true},
  };
  for (const auto& c : casos) {
    publicar(c.publicada);
    versaoLocal(c.local);
    telas = {};
    caixa = 3;
    const ResultadoInicio r = executarInicio(telas, s);
    const std::string ctx = std::string(c.publicada) + " vs " + c.local;
    EXPECT_FALSE(r.encerrar) << ctx;
    EXPECT_TRUE(r.versaoVerificada) << ctx;
    EXPECT_EQ(r.atualizacao, c.anuncia) << ctx;
    std::vector<std::string> esperadas = {"splash", "login", "espera Verificando atualizações"};
    if (c.anuncia) esperadas.push_back("mensagem Existe uma nova atualização disponível");
    EXPECT_EQ(telas.abertas, esperadas) << ctx;
    EXPECT_EQ(r.usuario, "USER");
    EXPECT_EQ(r.caixa, "CAIXA 3");
    EXPECT_EQ(r.versao, "1.0.0.28");
    EXPECT_EQ(r.ip, "IP do Computador: 192.168.0.15");
    // The next start compares against the executable that ran this time.
    EXPECT_NE(testing::readFile(s.arquivoVersaoLocal).find("\"Versao\":\"1.0.0.28\""), std::string::npos) << ctx;
  }
}

TEST_F(Inicio, AnUnreachableVersionFileEndsTheStartUpQuietlyAfterTheLogin) {
  s.suporte.servidorVersao = testing::enderecoSemServidor();
  versaoLocal("1.0.0.1");
  const std::string antes = testing::readFile(s.arquivoVersaoLocal);
  const ResultadoInicio r = executarInicio(telas, s);
  EXPECT_FALSE(r.encerrar);
  EXPECT_FALSE(r.versaoVerificada);
  EXPECT_EQ(r.usuario, "USER");
  EXPECT_EQ(r.caixa, "");  // not a cash register
  EXPECT_EQ(telas.abertas, (std::vector<std::string>{"splash", "login", "espera Verificando atualizações"}));
  EXPECT_EQ(testing::readFile(s.arquivoVersaoLocal), antes);
}

TEST_F(Inicio, TheMainWindowShowsWhatTheStartUpFound) {
  struct Caso {
    const char* nome;
    bool alcancavel;
    const char* versao;
    const char* ip;
    bool painel;
  };
  const Caso casos[] = {
      {"update published", true, "1.0.0.28", "IP do Computador: 192.168.0.15", true},
      // The executable's version is known anyway; the address step did not run: no design text shows.
      {"version file unreachable", false, "1.0.0.28", "", false},
  };
  for (const auto& c : casos) {
    publicar("9.0.0.0");
    s.suporte.servidorVersao = c.alcancavel ? servidor.endereco() : testing::enderecoSemServidor();
    caixa = 2;
    telas = {};
    // A new window for each row, so no label or panel state carries over.
    TviewPrincipal principal;
    ASSERT_TRUE(principal.iniciar(telas, s)) << c.nome;
    // Finds labels by Qt object name, so these strings must follow the names the window gives its
    // widgets.
    auto texto = [&](const char* nome) { return principal.findChild<QLabel*>(nome)->text().toStdString(); };
    EXPECT_EQ(texto("lblUsuario"), "USER") << c.nome;
    EXPECT_EQ(texto("lblCaixa"), "CAIXA 2") << c.nome;
    EXPECT_EQ(texto("lblVersao"), c.versao) << c.nome;
    EXPECT_EQ(texto("lbIPComputador"), c.ip) << c.nome;
    // isHidden looks at the button's own state; isVisible would also depend on the window being on
    // screen.
    EXPECT_EQ(!principal.findChild<QPushButton*>("pnAtualizacao")->isHidden(), c.painel) << c.nome;
    EXPECT_EQ(principal.atualizacaoDisponivel(), c.painel) << c.nome;
    EXPECT_FALSE(principal.submenuAberto()) << c.nome;  // no empty "Menus" panel at start
  }
}

}  // namespace
}  // namespace talvora::app
