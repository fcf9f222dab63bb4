#include "app/primeira_partida.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include "app/controller_assistente_db.h"
#include "app/controller_ini_file.h"
#include "app/inicializacao.h"
#include "app/sessao_programa.h"
#include "app/verificacao_versao.h"
#include "app/view_login.h"
#include "app/view_manutencao_db.h"
#include "app/view_principal.h"
#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "platform/datetime.h"
#include "platform/ini.h"
#include "registry/controller_brivel.h"
#include "tests/app/inicio/inicio_teste.h"
#include "tests/app/servidor_http_teste.h"

namespace talvora::app {
namespace {

using testing::AvisosGravados;
using testing::PastaTalvora;
using testing::quandoModal;

// The program's own start-up, screens and database assistant, on a Talvora
// folder of the test's own; only this computer's name and address are fixed.
struct PrimeiraPartida : ::testing::Test {
  // Small import files for the tests that make their database themselves.
  void escreverImportacoes() const {
    const auto importacoes = pasta.path() / "ArquivosImportacoes";
    std::filesystem::create_directories(importacoes);
    std::ofstream(importacoes / "tab_uf.txt") << "SIGLA|NOME|IBGE\nSP|São Paulo|35\n";
    std::ofstream(importacoes / "tab_municipios.txt") << "IBGE|NOME\n3550308|São Paulo\n";
  }
  ~PrimeiraPartida() override { encerrar(); }

  static void encerrar() {
    TControllerBrivel::DestroyInstance();
    persistence::fecharConexao();
  }

  bool iniciar(TviewPrincipal& principal) {
    reiniciarEstadoLogin();
    ServicosInicio s = servicosDoPrograma();
    s.criarSessao = [] { TControllerBrivel::GetInstance(std::make_unique<FixedHostInfo>("CAIXA-LOJA", "10.1.1.9")); };
    s.host = std::make_shared<FixedHostInfo>("CAIXA-LOJA", "10.1.1.9");
    s.suporte.servidorVersao = servidor.endereco();
    TelasInicioQt telas(&principal, novoAssistentePrograma, definirUsuarioSessao);
    return principal.iniciar(telas, s);
  }

  PastaTalvora pasta;
  std::filesystem::path banco = pasta.path() / "Dados" / "Banco.fdb";
  testing::ServidorHttpTeste servidor;
  testing::TimersImediatos timers;
  AvisosGravados avisos;
};

// The program started by itself on an empty Talvora folder: it writes the
// embedded default settings and takes the states, municipalities and report
// layouts it carries beside it, so "Criar banco de dados." works at once.
TEST_F(PrimeiraPartida, CreateTheDatabaseThenUserLogsInAndTheMainWindowShowsTheStation) {
  ASSERT_TRUE(std::filesystem::is_empty(pasta.path()));
  servidor.responder("/update.json", {200, R"({"Versao":"0.0.0.0"})"});
  {
    TviewPrincipal principal;
    quandoModal("talvora::app::TviewAtualizaBanco", [](QWidget* w) {
      EXPECT_EQ(w->findChild<QPushButton*>("btnAcao")->text(), kCriarBanco);
      w->findChild<QPushButton*>("btnAcao")->click();
    });
    EXPECT_FALSE(iniciar(principal));
  }
  ASSERT_EQ(avisos.mensagens.size(), 2);
  EXPECT_EQ(avisos.mensagens[0].section('\n', 0, 0), kErroConexao);
  EXPECT_EQ(avisos.mensagens[0].section('\n', 1, 1),
            "Arquivo de configuração: " + QString::fromStdString(arquivoConexao().string()));
  EXPECT_EQ(avisos.mensagens[1], kProcessoConcluido);
  const IniFile conexao(pasta.path() / "connFirebird.ini");
  EXPECT_EQ(conexao.readString("Conexao", "Server", "?"), "");
  EXPECT_EQ(conexao.readString("Conexao", "Database"), banco.string());
  for (const char* layout : {"vendasSintetico.fr3", "movimentacaoEstoque.fr3"})
    EXPECT_TRUE(std::filesystem::exists(pasta.path() / "Relatorios" / layout)) << layout;
  ASSERT_TRUE(std::filesystem::exists(banco));
  encerrar();

  // A station row holding this computer's name.
  ASSERT_TRUE(persistence::conectarBanco(arquivoConexao()));
  // Every state and municipality of the list the program carries, and one administrator profile.
  auto valor = [](const char* sql) { return persistence::consultarSQL(sql).qryReturn->field(0).asString(); };
  EXPECT_EQ(valor("select count(*) || ':' || (select count(*) from MUNICIPIOS) from UF"), "27:5570");
  EXPECT_EQ(valor("select list(DESCRICAO) from PERFIL_ACESSO"), "Admin");
  persistence::executarSQL("insert into CAIXA (NOMECX, SERIE, NSU, IPCAIXA) values ('Caixa 1', 1, 0, 'CAIXA-LOJA')");
  const int numero = persistence::consultarSQL("select ID from CAIXA").qryReturn->fieldByName("ID").asInteger();
  encerrar();

  avisos.mensagens.clear();
  TviewPrincipal principal;
  quandoModal("talvora::app::TviewLogin", [](QWidget* login) {
    auto* lista = login->findChild<QComboBox*>("cxLookupComboBox1");
    lista->setCurrentIndex(lista->findText("USER"));
    QTest::keyClicks(login->findChild<QLineEdit*>("cxTextEdit1"), "947");
    login->findChild<QPushButton*>("cxButton1")->click();
  });
  ASSERT_TRUE(iniciar(principal));
  EXPECT_EQ(avisos.mensagens, QStringList{});  // the schema matched, nothing newer was published
  auto rotulo = [&](const char* nome) { return principal.findChild<QLabel*>(nome)->text(); };
  EXPECT_EQ(rotulo("lblUsuario"), "USER");
  EXPECT_EQ(rotulo("lblCaixa"), QString("CAIXA %1").arg(numero));
  EXPECT_EQ(rotulo("lblVersao").toStdString(), versaoExecutavel());
  EXPECT_EQ(rotulo("lbIPComputador"), "IP do Computador: 10.1.1.9");
  ASSERT_TRUE(TControllerBrivel::GetInstance().getUsuario());
  EXPECT_EQ(TControllerBrivel::GetInstance().getUsuario()->USU_NOME, "USER");
}

// A Brazilian desktop: the locale is pt_BR and the C library's messages come
// in Portuguese, so the engine says "Arquivo ou diretório inexistente". The
// first start still names the missing database file, as step 1 of the README
// says.
TEST_F(PrimeiraPartida, UnderABrazilianDesktopTheFirstStartSaysTheDatabaseFileIsMissing) {
  talvora::testing::TempDir locais;
  const std::string gerar =
      "localedef -i pt_BR -f UTF-8 '" + (locais.path() / "pt_BR.UTF-8").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(gerar.c_str()), 0) << "localedef could not make pt_BR.UTF-8 (package locales)";
  talvora::testing::ScopedEnv locpath("LOCPATH", locais.path().string());
  talvora::testing::ScopedEnv idioma("LANGUAGE", "");
  const std::string anterior = std::setlocale(LC_ALL, nullptr);
  struct Volta {
    std::string locale;
    ~Volta() { std::setlocale(LC_ALL, locale.c_str()); }
  } volta{anterior};
  ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.UTF-8"), nullptr);
  // As the program does: numbers keep their own formats.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(std::string(std::strerror(ENOENT)), "Arquivo ou diretório inexistente")
      << "the C library's Portuguese messages (package libc-l10n)";

  {
    TviewPrincipal principal;
    quandoModal("talvora::app::TviewAtualizaBanco", [](QWidget* w) { w->close(); });
    EXPECT_FALSE(iniciar(principal));
  }
  ASSERT_FALSE(avisos.mensagens.empty());
  EXPECT_EQ(avisos.mensagens[0].section('\n', 2), "O arquivo do banco de dados não existe.")
      << avisos.mensagens[0].toStdString();
  // The engine's own words, which go to the log, are the system's Portuguese.
  try {
    persistence::conectarBanco(arquivoConexao());
    ADD_FAILURE() << "a missing database opened";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Arquivo ou diretório inexistente"), std::string::npos) << e.what();
  }
}

TEST_F(PrimeiraPartida, ABackupFromTheMaintenanceScreenRestoresIntoADatabaseThatPassesTheCheck) {
  pasta.escreverConexao(banco);
  escreverImportacoes();
  {
    auto assistente = novoAssistentePrograma();
    assistente->criarDB(banco.string());
    novoAssistentePrograma()->analisaBanco(true);
  }
  FixedClock relogio(EncodeDateTime(2026, 12, 10, 8, 15, 3));
  {
    TviewAtualizaBanco tela(nullptr, novoAssistentePrograma);
    ASSERT_EQ(tela.findChild<QPushButton*>("btnAcao")->text(), kAnalisarBanco);
    tela.show();
    tela.findChild<QPushButton*>("btnAcao")->click();
  }
  EXPECT_EQ(avisos.mensagens, QStringList{kProcessoConcluido});
  encerrar();

  const auto backup = pasta.path() / "Dados" / "101226-081503.backup";
  const auto restaurado = pasta.path() / "restaurado.fdb";
  const std::string gbak =
      "gbak -c -user SYSDBA '" + backup.string() + "' '" + restaurado.string() + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(gbak.c_str()), 0);
  pasta.escreverConexao(restaurado);
  ASSERT_TRUE(persistence::conectarBanco(arquivoConexao()));
  EXPECT_TRUE(TControllerAssistenteDB().analisaBanco(false));
}

// The modes of a path (the permission bits alone).
unsigned modo(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777u : 0u;
}

// The umask of the process, put back as it was at the end.
struct UmaskDe {
  explicit UmaskDe(mode_t m) : antes(::umask(m)) {}
  ~UmaskDe() { ::umask(antes); }
  mode_t antes;
};

// Started under the usual umask 022, the first start leaves the Talvora folder
// and what it writes there to the shop's user alone, and so is what the program
// writes afterwards; a folder and settings file of an earlier start that others
// could read are closed to them, and the log says so.
TEST(PastaTalvoraNaPrimeiraPartida, OnlyTheShopsUserReadsTheFolder) {
  const UmaskDe umask022(022);
  PastaTalvora pasta;
  const auto programa = pasta.path() / "programa";
  std::filesystem::create_directories(programa / "Relatorios");
  std::ofstream(programa / "tab_uf.txt") << "do programa";
  std::ofstream(programa / "Relatorios" / "vendas.fr3") << "do programa";
  ::chmod((programa / "tab_uf.txt").c_str(), 0644);
  const auto talvora = pasta.path() / "Talvora";
  const testing::ScopedEnv home("TALVORA_HOME", talvora.string());

  prepararPastaTalvora(programa);
  std::ofstream(talvora / "Dados" / "101226-081503.backup") << "depois";
  std::filesystem::create_directories(talvora / "ArquivosXML" / "Logs");
  const std::pair<const char*, unsigned> esperados[] = {
      {"", 0700},
      {"Dados", 0700},
      {"connFirebird.ini", 0600},
      {"ArquivosImportacoes", 0700},
      {"ArquivosImportacoes/tab_uf.txt", 0600},
      {"Relatorios/vendas.fr3", 0600},
      {"Dados/101226-081503.backup", 0600},
      {"ArquivosXML/Logs", 0700},
  };
  for (const auto& [nome, esperado] : esperados) EXPECT_EQ(modo(talvora / nome), esperado) << nome;

  // As an older version left them: the folders open, "Dados" to everyone.
  ::chmod(talvora.c_str(), 0755);
  ::chmod((talvora / "connFirebird.ini").c_str(), 0644);
  ::chmod((talvora / "Dados").c_str(), 0777);
  ::chmod((talvora / "ArquivosXML").c_str(), 0755);
  // The documents' folder and this month's, open to everyone; last month's the user's alone.
  std::filesystem::create_directories(talvora / "ArquivosXML/NFe/NFCe/202612");
  std::filesystem::create_directories(talvora / "ArquivosXML/NFe/NFCe/202611");
  for (const char* nome : {"ArquivosXML/NFe", "ArquivosXML/NFe/NFCe", "ArquivosXML/NFe/NFCe/202612"})
    ::chmod((talvora / nome).c_str(), 0777);
  ::chmod((talvora / "ArquivosXML/NFe/NFCe/202611").c_str(), 0700);
  ::testing::internal::CaptureStderr();
  prepararPastaTalvora(programa);
  const std::string log = ::testing::internal::GetCapturedStderr();
  for (const char* nome : {"", "Dados", "ArquivosXML", "ArquivosXML/NFe", "ArquivosXML/NFe/NFCe",
                           "ArquivosXML/NFe/NFCe/202612", "ArquivosXML/NFe/NFCe/202611"})
    EXPECT_EQ(modo(talvora / nome), 0700u) << nome;
  EXPECT_NE(log.find("Permissões de " + (talvora / "ArquivosXML/NFe/NFCe/202612").string() +
                     ": retirado o acesso do grupo (rwx) e dos outros usuários (rwx)"),
            std::string::npos)
      << log;
  EXPECT_EQ(modo(talvora / "connFirebird.ini"), 0600u);
  EXPECT_NE(log.find("Permissões de " + (talvora / "Dados").string() +
                     ": retirado o acesso do grupo (rwx) e dos outros usuários (rwx)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Permissões de " + talvora.string() +
                     ": retirado o acesso do grupo (r-x) e dos outros usuários (r-x); agora só o usuário do programa"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Permissões de " + (talvora / "connFirebird.ini").string() +
                     ": retirado o acesso do grupo (r--) e dos outros usuários (r--)"),
            std::string::npos)
      << log;
  ::testing::internal::CaptureStderr();
  prepararPastaTalvora(programa);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing left to close";
}

// Every entry of a folder, the folder too, with its owner and modes, not
// following links: what another account planted there, to show that nothing
// was written, closed or taken.
std::string retrato(const std::filesystem::path& pasta) {
  std::string texto;
  auto linha = [&](const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return;
    texto += p.string() + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_mode & 07777) + " " +
             std::to_string(st.st_size) + "\n";
  };
  linha(pasta);
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec))
    linha(it->path());
  return texto;
}

// Another account (65534) plants the Talvora folder, or a settings file or a
// folder in the user's open folder, with settings naming its own server, or a
// database file of its own in the user's open "Dados" (as a link in the
// database's place, or as the file a link of the user's leads to), or, in the
// documents' folders left open, a link as this month's folder or a file among
// its documents: the first
// start refuses it, naming the path and whose it is, and writes, reads,
// closes and takes nothing there; the program's own start ends on that message
// before any of its services reads the folder, and the engine opens nothing.
TEST(PastaTalvoraNaPrimeiraPartida, AFolderOrSettingsOfAnotherAccountAreRefusedAndLeftAsTheyAre) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another account takes root";
  const UmaskDe umask022(022);
  const std::string plantadas = "[Conexao]\nServer=servidor-alheio\nDatabase=/srv/alheio.fdb\n";
  auto dar = [](const std::filesystem::path& p, unsigned modo) {
    ASSERT_EQ(::chmod(p.c_str(), modo), 0);
    ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
  };
  const struct {
    const char* nome;
    const char* recusado;  // the path the message names, under the test's folder
    const char* como;      // how the message begins to name it
    std::function<void(const std::filesystem::path& talvora)> plantar;
    const char* segue = " pertence à conta ";  // what follows the path
  } casos[] = {
      {"another account's folder, open to all, with its settings", "Talvora", "A pasta do Talvora ",
       [&](const std::filesystem::path& t) {
         std::filesystem::create_directory(t);
         std::ofstream(t / "connFirebird.ini") << plantadas;
         dar(t / "connFirebird.ini", 0666);
         dar(t, 0777);
       }},
      {"another account's settings in the user's open folder", "Talvora/connFirebird.ini", "O arquivo ",
       [&](const std::filesystem::path& t) {
         std::filesystem::create_directory(t);
         ::chmod(t.c_str(), 0777);
         std::ofstream(t / "connFirebird.ini") << plantadas;
         dar(t / "connFirebird.ini", 0666);
       }},
      {"another account's folder in the user's open folder", "Talvora/Dados", "A pasta ",
       [&](const std::filesystem::path& t) {
         std::filesystem::create_directories(t / "Dados");
         ::chmod(t.c_str(), 0777);
         dar(t / "Dados", 0777);
       }},
      {"a link another account made in the folder's place", "Talvora", "A pasta do Talvora ",
       [&](const std::filesystem::path& t) {
         std::filesystem::create_directory(t.parent_path() / "alheia");
         std::ofstream(t.parent_path() / "alheia" / "connFirebird.ini") << plantadas;
         std::filesystem::create_directory_symlink(t.parent_path() / "alheia", t);
         ASSERT_EQ(::lchown(t.c_str(), 65534, 65534), 0);
       }},
      // The user's folder and settings, the database's name the default one.
      {"a link another account made as Dados/Banco.fdb, to its own database", "Talvora/Dados/Banco.fdb", "O link ",
       [&](const std::filesystem::path& t) {
         std::filesystem::create_directories(t / "Dados");
         ::chmod((t / "Dados").c_str(), 0777);
         std::ofstream(t / "connFirebird.ini")
             << "[Conexao]\nServer=\nDatabase=" << (t / "Dados" / "Banco.fdb").string();
         std::ofstream(t.parent_path() / "alheio.fdb") << "do outro";
         dar(t.parent_path() / "alheio.fdb", 0666);
         std::filesystem::create_symlink(t.parent_path() / "alheio.fdb", t / "Dados" / "Banco.fdb");
         ASSERT_EQ(::lchown((t / "Dados" / "Banco.fdb").c_str(), 65534, 65534), 0);
       }},
      {"a link of the user's as Dados/Banco.fdb, to another account's database", "Talvora/Dados/Banco.fdb", "O link ",
       [&](const std::filesystem::path& t) {
         std::filesystem::create_directories(t / "Dados");
         ::chmod((t / "Dados").c_str(), 0777);
         std::ofstream(t.parent_path() / "alheio.fdb") << "do outro";
         dar(t.parent_path() / "alheio.fdb", 0666);
         std::filesystem::create_symlink(t.parent_path() / "alheio.fdb", t / "Dados" / "Banco.fdb");
       },
       " leva a "},
      // The documents' folders as an older installation left them, open to everyone.
      {"a link another account made as this month's folder of the documents", "Talvora/ArquivosXML/NFe/NFCe/202612",
       "O link ",
       [&](const std::filesystem::path& t) {
         const auto nfce = t / "ArquivosXML" / "NFe" / "NFCe";
         std::filesystem::create_directories(nfce);
         for (const auto& p : {t / "ArquivosXML", t / "ArquivosXML" / "NFe", nfce}) ::chmod(p.c_str(), 0777);
         std::filesystem::create_directory(t.parent_path() / "alheia");
         dar(t.parent_path() / "alheia", 0777);
         std::filesystem::create_directory_symlink(t.parent_path() / "alheia", nfce / "202612");
         ASSERT_EQ(::lchown((nfce / "202612").c_str(), 65534, 65534), 0);
       }},
      {"a file another account put among this month's documents",
       "Talvora/ArquivosXML/NFe/NFCe/202612/35261212345678000195650010000000011000000010-nfe.xml", "O arquivo ",
       [&](const std::filesystem::path& t) {
         const auto mes = t / "ArquivosXML" / "NFe" / "NFCe" / "202612";
         std::filesystem::create_directories(mes);
         for (const auto& p : {t / "ArquivosXML", t / "ArquivosXML" / "NFe", mes.parent_path(), mes})
           ::chmod(p.c_str(), 0777);
         std::ofstream(mes / "35261212345678000195650010000000011000000010-nfe.xml") << "<nfeProc/>";
         dar(mes / "35261212345678000195650010000000011000000010-nfe.xml", 0666);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testing::TempDir dir;
    const auto talvora = dir.path() / "Talvora";
    c.plantar(talvora);
    const testing::ScopedEnv home("TALVORA_HOME", talvora.string());
    const std::string antes = retrato(dir.path());
    try {
      prepararPastaTalvora(dir.path() / "programa");
      ADD_FAILURE() << "adopted";
    } catch (const EPastaTalvora& e) {
      const auto recusado = dir.path() / c.recusado;
      EXPECT_THAT(e.what(), ::testing::StartsWith(c.como + recusado.string() + c.segue));
      EXPECT_THAT(e.what(), ::testing::HasSubstr("(uid 65534), não à conta root (uid 0) que executa o programa"));
    }
    EXPECT_EQ(retrato(dir.path()), antes) << "nothing written, closed or taken";

    // The program as it starts: the message, and the end.
    AvisosGravados avisos;
    {
      TviewPrincipal principal;
      EXPECT_FALSE(principal.iniciar());
    }
    ASSERT_EQ(avisos.mensagens.size(), 1);
    EXPECT_TRUE(avisos.mensagens[0].contains(" pertence à conta ")) << avisos.mensagens[0].toStdString();
    EXPECT_EQ(retrato(dir.path()), antes);
  }
}

// A Talvora folder given an ACL (the server's account let through to
// "Dados", as the README has it on the database's machine) keeps the account
// it names and its mask; its owning group's and the others' entries are
// cleared, and the log says what was taken.
TEST(PastaTalvoraNaPrimeiraPartida, AFolderWithAnAclKeepsItsAccountsAndLosesTheGroupAndOthers) {
  PastaTalvora pasta;
  const auto talvora = pasta.path() / "Talvora";
  std::filesystem::create_directory(talvora);
  // user::rwx, user:65534:--x, group::r-x, mask::r-x, other::r-x
  struct Entrada {
    uint16_t marca, permissao;
    uint32_t id;
  };
  const uint32_t versao = 2;
  auto acl = [&](unsigned grupo, unsigned mascara, unsigned outros) {
    const Entrada entradas[] = {{0x01, 7, ~0u},
                                {0x02, 1, 65534},
                                {0x04, static_cast<uint16_t>(grupo), ~0u},
                                {0x10, static_cast<uint16_t>(mascara), ~0u},
                                {0x20, static_cast<uint16_t>(outros), ~0u}};
    std::string texto(reinterpret_cast<const char*>(&versao), sizeof versao);
    for (const Entrada& e : entradas) texto.append(reinterpret_cast<const char*>(&e), sizeof e);
    return texto;
  };
  const std::string dada = acl(5, 5, 5);
  if (::setxattr(talvora.c_str(), "system.posix_acl_access", dada.data(), dada.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(errno);
  ASSERT_EQ(modo(talvora), 0755u);
  const testing::ScopedEnv home("TALVORA_HOME", talvora.string());
  const UmaskDe umask022(022);
  ::testing::internal::CaptureStderr();
  prepararPastaTalvora(pasta.path() / "programa");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(
      log.find("Permissões de " + talvora.string() + ": retirado o acesso do grupo (r-x) e dos outros usuários (r-x)"),
      std::string::npos)
      << log;
  std::string ficou(dada.size(), '\0');
  ASSERT_EQ(::getxattr(talvora.c_str(), "system.posix_acl_access", ficou.data(), ficou.size()),
            static_cast<ssize_t>(dada.size()));
  EXPECT_EQ(ficou, acl(0, 5, 0)) << "the account and the mask stay as given";
  EXPECT_EQ(modo(talvora), 0750u) << "the group's bits show the ACL's mask";
  ::testing::internal::CaptureStderr();
  prepararPastaTalvora(pasta.path() / "programa");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing left to close";
}

// The shop's own files stay; what cannot be written is named with its cause;
// a creation that cannot happen says why.
TEST(PastaTalvoraNaPrimeiraPartida, KeepsTheShopsFilesAndSaysWhatCouldNotBeWritten) {
  PastaTalvora pasta;
  const auto programa = pasta.path() / "programa";
  std::filesystem::create_directories(programa / "Relatorios");
  std::ofstream(programa / "tab_uf.txt") << "do programa";
  std::ofstream(programa / "Relatorios" / "vendas.fr3") << "do programa";
  std::filesystem::create_directories(pasta.path() / "ArquivosImportacoes");
  std::ofstream(pasta.path() / "ArquivosImportacoes" / "tab_uf.txt") << "da loja";
  std::ofstream(pasta.path() / "connFireBird.ini") << "[Conexao]\nServer=servidor\n";
  prepararPastaTalvora(programa);
  auto ler = [&](const char* nome) { return talvora::testing::readFile(pasta.path() / nome); };
  EXPECT_EQ(ler("ArquivosImportacoes/tab_uf.txt"), "da loja");
  EXPECT_EQ(ler("Relatorios/vendas.fr3"), "do programa");
  EXPECT_EQ(ler("connFireBird.ini"), "[Conexao]\nServer=servidor\n") << "the settings as they are spelt";
  EXPECT_FALSE(std::filesystem::exists(pasta.path() / "connFirebird.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(pasta.path() / "Dados"));

  // The settings name a server: the assistant says so instead of "not created" alone.
  try {
    TControllerAssistenteDB().criarDB(pasta.path() / "Dados" / "Banco.fdb");
    ADD_FAILURE() << "no database can be created here";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), std::string(kBancoNaoCriado) + "\nO arquivo de configuração " +
                                         (pasta.path() / "connFireBird.ini").string() +
                                         " indica o servidor servidor: um banco de dados de servidor é criado no "
                                         "próprio servidor.");
  }

  // A Talvora folder that is a file cannot hold anything: the message names it and why.
  std::filesystem::remove_all(pasta.path() / "Dados");
  std::ofstream(pasta.path() / "Dados") << "";
  try {
    prepararPastaTalvora(programa);
    ADD_FAILURE() << "Dados is a file";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("A pasta " + (pasta.path() / "Dados").string() + " não pôde ser criada: ", 0),
              0u)
        << e.what();
  }
}

}  // namespace
}  // namespace talvora::app
