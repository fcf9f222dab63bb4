/*
 * Checks the Firebird backup and the maintenance screen built on it, using real databases in
 * temporary folders. The screen tests follow one path: a PastaTalvora gives the program a folder
 * of its own, settings are written there if the case needs them, and the screen is built
 * afterwards so that it reads them. A click on btnAcao then runs the work against a fake
 * assistant. The outcome is read from what the test doubles recorded (messages, questions,
 * assistant calls) and from the screen's log and visibility. Two tests also restore the backup
 * with gbak and count its rows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>

#include "app/controller_ini_file.h"
#include "app/view_manutencao_db.h"
#include "persistence/dao_firedac.h"
#include "persistence/errors.h"
#include "persistence/firebird_backup.h"
#include "platform/datetime.h"
#include "platform/ini.h"
#include "tests/app/inicio/inicio_teste.h"

namespace talvora::app {
namespace {

using testing::AssistenteFalso;
using testing::AvisosGravados;
using testing::FirebirdTestDb;
using testing::PastaTalvora;

// Both helpers match on widget type and object name, and findChild gives null when nothing fits,
// so the object names used below are part of what the screen must keep.
QPushButton* botao(QWidget& w, const char* nome) { return w.findChild<QPushButton*>(nome); }
QLineEdit* campo(QWidget& w, const char* nome) { return w.findChild<QLineEdit*>(nome); }

// The rows of a table in a database, read on a connection of their own.
int contarLinhas(const std::filesystem::path& banco, const std::string& tabela) {
  persistence::TIniOptions o;
  // An empty server goes with a database file on this machine.
  o.ConexaoServer = "";
  o.ConexaoDatabase = banco.string();
  auto dao = persistence::TDaoFiredac::conectar(o);
  // The table name is joined into the SQL as it stands, so pass only fixed names, as the callers
  // do.
  auto r = dao->executar(persistence::TSqlComando::bruto("select count(*) from " + tabela));
  // count(*) yields one row with one column even for an empty table; at() throws if the result has
  // another shape.
  return static_cast<int>(persistence::valueAsInteger(r.linhas.at(0).at(0)));
}

// Restores a backup with gbak into a new file; gbak's output on failure.
std::string restaurar(const std::filesystem::path& backup, const std::filesystem::path& destino) {
  // gbak -c creates the target and refuses one that already exists, so destino must be a new path.
  // The quotes keep paths with spaces whole, and both output streams go to a log beside the
  // target, such as restaurado.fdb.log.
  const std::string comando =
      "gbak -c -user SYSDBA '" + backup.string() + "' '" + destino.string() + "' > '" + destino.string() + ".log' 2>&1";
  // An empty result means success, so a test comparing it with "" prints gbak's own words when the
  // restore fails.
  if (std::system(comando.c_str()) == 0) return "";
  return testing::readFile(destino.string() + ".log");
}

// Success is judged by a real restore, not just by the events: two rows go in and two must come
// out of the restored copy.
TEST(BackupFirebird, WritesAFileThatGbakRestoresWithEveryRow) {
  FirebirdTestDb db;
  db.execute("create table PRODUTO (ID integer not null primary key, NOME varchar(30))");
  db.execute("insert into PRODUTO values (1, 'Café')");
  db.execute("insert into PRODUTO values (2, 'Pão')");
  const auto backup = db.dir() / "copia.backup";
  std::vector<std::string> eventos;
  persistence::TEventosBackup ev;
  ev.antes = [&] { eventos.push_back("antes"); };
  ev.progresso = [&](const std::string&) {
    // Runs of progress lines count as one entry, since their number is the engine's affair. back()
    // needs an earlier entry, which antes supplies by coming first.
    if (eventos.back() != "progresso") eventos.push_back("progresso");
  };
  ev.depois = [&] { eventos.push_back("depois"); };
  ev.erro = [&](const std::string& e) { eventos.push_back("erro " + e); };
  persistence::executarBackupFirebird({"", "SYSDBA", "pondercat", db.file().string(), backup.string()}, ev);
  // Comparing the whole list also proves that no error event was raised and that nothing followed
  // "depois".
  EXPECT_EQ(eventos, (std::vector<std::string>{"antes", "progresso", "depois"}));

  const auto restaurado = db.dir() / "restaurado.fdb";
  ASSERT_EQ(restaurar(backup, restaurado), "");
  EXPECT_EQ(contarLinhas(restaurado, "PRODUTO"), 2);
}

// The failure has to reach the caller twice, through the erro callback exactly once and as an
// exception, and no backup file may be left behind.
TEST(BackupFirebird, AMissingDatabaseIsAnErrorAndNoSuccess) {
  testing::TempDir dir;
  std::vector<std::string> eventos;
  persistence::TEventosBackup ev;
  ev.depois = [&] { eventos.push_back("depois"); };
  ev.erro = [&](const std::string&) { eventos.push_back("erro"); };
  EXPECT_THROW(persistence::executarBackupFirebird(
                   {"", "SYSDBA", "x", (dir / "nao_existe.fdb").string(), (dir / "b.backup").string()}, ev),
               persistence::EDatabaseError);
  EXPECT_EQ(eventos, std::vector<std::string>{"erro"});
  EXPECT_FALSE(std::filesystem::exists(dir / "b.backup"));
}

TEST(ConnectionSettings, MissingFileShowsTheDefaultsAndOffersToCreate) {
  PastaTalvora pasta;
  // The second argument makes the database assistant; null is enough in tests that never press
  // btnAcao.
  TviewAtualizaBanco tela(nullptr, nullptr);
  EXPECT_EQ(campo(tela, "edtServidor")->text(), "");
  EXPECT_EQ(campo(tela, "edtBanco")->text().toStdString(), (pasta.path() / "Dados/Banco.fdb").string());
  EXPECT_EQ(campo(tela, "edtUsuario")->text(), "SYSDBA");
  EXPECT_EQ(campo(tela, "edtSenha")->text(), "pondercat");
  EXPECT_EQ(botao(tela, "btnAcao")->text(), kCriarBanco);
}

TEST(ConnectionSettings, SavingWritesAllNineKeysAndKeepsAPortNumber) {
  struct Caso {
    const char* nome;
    const char* conteudo;
    const char* porta;
  };
  const Caso casos[] = {
      {"empty file", "", "0"},
      {"PostgreSQL port", "[Conexao]\nDriverID=PG\nPorta=5432\n", "5432"},
  };
  for (const auto& c : casos) {
    // Each case gets a new folder, so settings saved by one cannot reach the next.
    PastaTalvora pasta;
    // The start-up's spelling of the name: both spellings are one file.
    const auto arquivo = pasta.path() / "connFireBird.ini";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the screen is built.
    std::ofstream(arquivo) << c.conteudo;
    AvisosGravados avisos;
    TviewAtualizaBanco tela(nullptr, nullptr);
    campo(tela, "edtServidor")->setText("servidor.local");
    botao(tela, "btnGravar")->click();
    EXPECT_EQ(avisos.mensagens, QStringList{kProgramaSeraFechado}) << c.nome;
    EXPECT_FALSE(std::filesystem::exists(pasta.path() / "connFirebird.ini")) << c.nome;
    const IniFile ini(arquivo);
    EXPECT_EQ(ini.readString("Conexao", "Server"), "servidor.local") << c.nome;
    EXPECT_EQ(ini.readString("Conexao", "Porta"), c.porta) << c.nome;
    EXPECT_EQ(ini.readString("Tipo", "Encoding"), "UTF8") << c.nome;
    EXPECT_EQ(ini.readString("Monitor", "Impressora"), "MP-2500") << c.nome;
    // The sum over the three sections catches a key too many as well as one missing: an empty file
    // must also end up with all nine.
    EXPECT_EQ(ini.keys("Conexao").size() + ini.keys("Tipo").size() + ini.keys("Monitor").size(), 9u) << c.nome;
    EXPECT_EQ(tela.result(), QDialog::Accepted) << c.nome;  // the screen closes: the program ends
  }
}

TEST(MaintenanceScreen, ChoosesBetweenCreatingAndAnalysing) {
  struct Caso {
    const char* nome;
    bool arquivoExiste;
    const char* servidor;
    const char* botao;
  };
  const Caso casos[] = {
      {"local file missing", false, "", kCriarBanco},
      {"local file present", true, "", kAnalisarBanco},
      // The file lives on the server: nothing local says whether it exists.
      {"database on a server", false, "db.loja", kAnalisarBanco},
  };
  for (const auto& c : casos) {
    PastaTalvora pasta;
    const auto banco = pasta.path() / "Dados/Banco.fdb";
    if (c.arquivoExiste) {
      std::filesystem::create_directories(banco.parent_path());
      // One byte that is no database is enough: the button's text depends on the file being there,
      // not on its content.
      std::ofstream(banco) << "x";
    }
    pasta.escreverConexao(banco, "connFirebird.ini", c.servidor);
    TviewAtualizaBanco tela(nullptr, nullptr);
    EXPECT_EQ(botao(tela, "btnAcao")->text(), c.botao) << c.nome;
  }
}

TEST(MaintenanceScreen, AnsweringNaoChangesNothing) {
  PastaTalvora pasta;
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  AvisosGravados avisos;
  avisos.respostas = {false};
  TviewAtualizaBanco tela(nullptr, testing::fabricaFalsa(registro));
  // A widget never shown is not visible, so without this the last check could not tell that the
  // screen stayed open.
  tela.show();
  botao(tela, "btnAcao")->click();
  EXPECT_EQ(avisos.perguntas, QStringList{"Deseja criar um novo banco de dados?"});
  EXPECT_TRUE(registro->chamadas.empty());
  EXPECT_TRUE(tela.isVisible());
}

TEST(MaintenanceScreen, UnsavedFieldsAreSavedBeforeAnyAction) {
  PastaTalvora pasta;
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  AvisosGravados avisos;
  TviewAtualizaBanco tela(nullptr, testing::fabricaFalsa(registro));
  // setText does not emit textEdited, so the screen has to notice the change in another way. The
  // refusal must come before the question, hence the empty perguntas below.
  campo(tela, "edtBanco")->setText("/tmp/outro.fdb");
  botao(tela, "btnAcao")->click();
  EXPECT_EQ(avisos.mensagens, QStringList{kGraveAntes});
  EXPECT_TRUE(avisos.perguntas.isEmpty());
  EXPECT_TRUE(registro->chamadas.empty());
}

TEST(MaintenanceScreen, CreatesTheDatabaseThenItsFirstDataOnTheNewConnection) {
  PastaTalvora pasta;
  const auto banco = pasta.path() / "Dados/Banco.fdb";
  pasta.escreverConexao(banco);
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  // The fake makes no file by itself, so this hook creates a real database, which the screen needs
  // for the step that follows.
  registro->aoCriar = [](const std::string& arquivo) {
    persistence::TIniOptions o;
    o.ConexaoServer = "";
    o.ConexaoDatabase = arquivo;
    persistence::TDaoFiredac::conectar(o, true);
  };
  AvisosGravados avisos;
  TviewAtualizaBanco tela(nullptr, testing::fabricaFalsa(registro));
  // Without showing it first, the final check would pass even if the screen never closed.
  tela.show();
  botao(tela, "btnAcao")->click();
  EXPECT_EQ(registro->chamadas,
            (std::vector<std::string>{"criarDB(" + banco.string() + ")", "popularBancoVazio connected"}));
  EXPECT_EQ(avisos.mensagens, QStringList{kProcessoConcluido});
  EXPECT_TRUE(
      tela.findChild<QPlainTextEdit*>("memoLog")->toPlainText().contains("Dados iniciais\n-------------------------"));
  EXPECT_FALSE(tela.isVisible());  // the program ends
}

// Counts the paints a widget receives.
struct ContadorPinturas : QObject {
  int pinturas = 0;
  // Returning false lets the event go on to the widget, so counting does not stop the painting.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++pinturas;
    return false;
  }
};

// The whole job runs inside click(), with no return to the test's event loop between steps. A line
// is therefore painted in time only if the screen repaints while progresso is being called.
TEST(MaintenanceScreen, EachProgressLineIsPaintedAsItsStepEnds) {
  PastaTalvora pasta;
  pasta.escreverConexao(pasta.path() / "Dados/Banco.fdb");
  AvisosGravados avisos;
  // Declared before tela and so destroyed after it: the event filters outlive the widgets that
  // they watch.
  ContadorPinturas janela, log;

  // Work that reports three steps and holds the thread in between, as the real one does.
  struct Passos : AssistenteFalso {
    using AssistenteFalso::AssistenteFalso;
    void popularBancoVazio() override {
      for (int i = 1; i <= 3; ++i) {
        // Taken just before the step reports, so a higher count afterwards means that this very
        // line caused a paint.
        const int antes = log->pinturas;
        progresso("Passo " + std::to_string(i));
        vistos->push_back(memo->toPlainText().endsWith("Passo " + QString::number(i) + "\n-------------------------"));
        pintadas->push_back(log->pinturas > antes);
      }
    }
    ContadorPinturas* log = nullptr;
    QPlainTextEdit* memo = nullptr;
    std::vector<bool>*vistos = nullptr, *pintadas = nullptr;
  };
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  int pinturasAoCriar = 0;
  registro->aoCriar = [&](const std::string& arquivo) {
    // Keeps the window's paint count at the moment creation starts, to be compared with the count
    // taken before the click.
    pinturasAoCriar = janela.pinturas;
    persistence::TIniOptions o;
    o.ConexaoServer = "";
    o.ConexaoDatabase = arquivo;
    persistence::TDaoFiredac::conectar(o, true);
  };
  // The pointer exists before the screen because the factory captures it by reference. The factory
  // may run only after the assignment below, when memoLog can be found; here the click triggers
  // it.
  std::unique_ptr<TviewAtualizaBanco> tela;
  std::vector<bool> vistos, pintadas;
  tela = std::make_unique<TviewAtualizaBanco>(nullptr, [&]() -> std::unique_ptr<iAssistenteDB> {
    auto p = std::make_unique<Passos>(registro);
    p->log = &log;
    p->memo = tela->findChild<QPlainTextEdit*>("memoLog");
    p->vistos = &vistos;
    p->pintadas = &pintadas;
    return p;
  });
  tela->installEventFilter(&janela);
  // A text area draws its content on its viewport, so a filter on the widget itself would miss
  // those paints.
  tela->findChild<QPlainTextEdit*>("memoLog")->viewport()->installEventFilter(&log);
  tela->show();
  // Delivers the paints of the first showing now, so they fall into the starting count and not
  // into the result.
  QApplication::processEvents();
  const int pinturasAntes = janela.pinturas;
  botao(*tela, "btnAcao")->click();
  EXPECT_GT(pinturasAoCriar, pinturasAntes);  // the closed question is painted over before the work
  EXPECT_EQ(avisos.mensagens, QStringList{kProcessoConcluido});
  const QString texto = tela->findChild<QPlainTextEdit*>("memoLog")->toPlainText();
  EXPECT_TRUE(texto.contains("Passo 3\n-------------------------")) << texto.toStdString();
  // Each line is in the log and painted before the next step starts.
  EXPECT_EQ(vistos, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(pintadas, (std::vector<bool>{true, true, true}));
}

TEST(MaintenanceScreen, ThePasswordIsMasked) {
  PastaTalvora pasta;
  TviewAtualizaBanco tela(nullptr, nullptr);
  // Masking changes only what is displayed; text() still returns the real value.
  EXPECT_EQ(campo(tela, "edtSenha")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(campo(tela, "edtSenha")->text(), "pondercat");
}

// No aoCriar hook is set, so the assistant returns without an error yet leaves no file. The screen
// must find that out from the disk and not take a quiet return for success.
TEST(MaintenanceScreen, ADatabaseNotCreatedGetsNoSuccessMessage) {
  PastaTalvora pasta;
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  AvisosGravados avisos;
  TviewAtualizaBanco tela(nullptr, testing::fabricaFalsa(registro));
  tela.show();
  botao(tela, "btnAcao")->click();
  ASSERT_EQ(avisos.mensagens.size(), 1);
  EXPECT_EQ(avisos.mensagens[0], QString(kBancoNaoCriado) + "\nO arquivo " + QString::fromStdString(tela.opcoes().ConexaoDatabase) + " não existe.");
  EXPECT_FALSE(tela.isVisible());
}

TEST(MaintenanceScreen, AnalysingBacksUpFirstThenRepairsAndTheBackupRestores) {
  PastaTalvora pasta;
  FirebirdTestDb db;
  db.execute("create table CAIXA (ID integer not null primary key, NOMECX varchar(30))");
  db.execute("insert into CAIXA values (3, 'Caixa 3')");
  pasta.escreverConexao(db.file());
  FixedClock relogio(EncodeDateTime(2026, 12, 10, 8, 15, 3));
  // The name is day, month and year, then the time: 10 December 2026 at 08:15:03 gives
  // 101226-081503. The backup goes to Dados in the Talvora folder, although the database itself
  // lies in another directory.
  const auto backup = pasta.path() / "Dados" / "101226-081503.backup";
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  bool backupAntes = false;
  // Runs when the repair begins, so it records whether the backup was already there; looking after
  // the click would not prove the order.
  registro->aoAnalisar = [&] { backupAntes = std::filesystem::exists(backup); };
  AvisosGravados avisos;
  TviewAtualizaBanco tela(nullptr, testing::fabricaFalsa(registro));
  tela.show();
  botao(tela, "btnAcao")->click();

  EXPECT_EQ(avisos.perguntas, QStringList{"Deseja analisar banco de dados?"});
  EXPECT_EQ(registro->chamadas, std::vector<std::string>{"analisaBanco(true)"});
  EXPECT_TRUE(backupAntes);
  EXPECT_EQ(avisos.mensagens, QStringList{kProcessoConcluido});
  EXPECT_TRUE(tela.isVisible());  // a repair leaves the screen open
  const QString log = tela.findChild<QPlainTextEdit*>("memoLog")->toPlainText();
  EXPECT_TRUE(log.startsWith(">>>>>>>>>>>> Inicio do backup\n>>>>>>>>>>>> Backup em progresso : "))
      << log.toStdString();
  // The repair's first line follows the end of the backup directly: both write to the same log.
  EXPECT_TRUE(log.contains(">>>>>>>>>>>> Fim do backup\nVerificando tabela 1\n-------------------------"));
  // The label holds only the latest progress line, while the log keeps the earlier ones.
  EXPECT_EQ(tela.findChild<QLabel*>("lblStatus")->text(), "Verificando tabela 3");

  const auto restaurado = db.dir() / "restaurado.fdb";
  ASSERT_EQ(restaurar(backup, restaurado), "");
  EXPECT_EQ(contarLinhas(restaurado, "CAIXA"), 1);
}

TEST(MaintenanceScreen, AFailedBackupStopsBeforeTheRepair) {
  PastaTalvora pasta;
  const auto banco = pasta.path() / "nao_e_banco.fdb";
  // The file exists, so the screen offers the analysis, but its content makes the backup fail.
  std::ofstream(banco) << "not a database";
  pasta.escreverConexao(banco);
  auto registro = std::make_shared<AssistenteFalso::Registro>();
  AvisosGravados avisos;
  TviewAtualizaBanco tela(nullptr, testing::fabricaFalsa(registro));
  tela.show();
  botao(tela, "btnAcao")->click();
  // No call at all may reach the assistant: without a backup the database must not be changed.
  EXPECT_TRUE(registro->chamadas.empty());
  ASSERT_EQ(avisos.mensagens.size(), 1);
  EXPECT_NE(avisos.mensagens[0], kProcessoConcluido);
  EXPECT_TRUE(
      tela.findChild<QPlainTextEdit*>("memoLog")->toPlainText().contains(">>>>>>>>>>>> Falha no processo de backup :"));
  EXPECT_TRUE(tela.isVisible());
}

}  // namespace
}  // namespace talvora::app
