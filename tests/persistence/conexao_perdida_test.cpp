// A station whose database server stops and starts again: the loss is told in
// the shop's words, the connection attaches again by itself once the server
// answers, and a transaction the loss cut is never stored in part.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/firebird_backup.h"
#include "tests/support/firebird_server.h"
#include "tests/support/postgres_server.h"
#include "tests/support/proxy_tcp.h"
#include "tests/support/temp_dir.h"

namespace talvora::persistence {
namespace {

using talvora::testing::FirebirdTestServer;

class ServidorQueReinicia : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& fb = FirebirdTestServer::shared();
    banco_ = fb.criarBanco();
    const auto ini = dir_.write("connFirebird.ini", "[Conexao]\nDriverID=FB\nServer=" + fb.servidor() +
                                                       "\nDatabase=" + banco_.string() + "\nUser_Name=" +
                                                       fb.usuario() + "\nPassword=" + fb.senha() + "\n");
    ASSERT_TRUE(conectarBanco(ini));
    executarSQL("CREATE TABLE ITENS (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(20))");
    executarSQL("INSERT INTO ITENS VALUES (1, 'Pão')");
  }

  void TearDown() override {
    FirebirdTestServer::shared().religar();  // a failed test must not leave the other tests without their server
    fecharConexao();
  }

  static void reiniciarServidor() {
    FirebirdTestServer::shared().parar();
    FirebirdTestServer::shared().religar();
  }

  static int itens() { return consultarSQL("select count(*) as N from ITENS").qryReturn->fieldByName("N").asInteger(); }

  talvora::testing::TempDir dir_;
  std::filesystem::path banco_;
};

TEST_F(ServidorQueReinicia, UmaAcaoDepoisQueOServidorVoltouReligaSemErro) {
  reiniciarServidor();
  // The first statement of a transaction finds the old attachment dead and
  // runs again on a new one: a read and a write alike.
  EXPECT_EQ(itens(), 1);
  reiniciarServidor();
  EXPECT_TRUE(executarSQL("INSERT INTO ITENS VALUES (2, 'Leite')"));
  EXPECT_EQ(itens(), 2);
  EXPECT_TRUE(TDaoFiredac::getInstancia().isConnection());
}

TEST_F(ServidorQueReinicia, ComOServidorParadoDizQueNaoRespondeEReligaQuandoVolta) {
  FirebirdTestServer::shared().parar();
  for (int vez = 0; vez < 2; ++vez) {  // each action while it is away says the same
    try {
      itens();
      ADD_FAILURE() << "a query answered with the server stopped";
    } catch (const EConexaoPerdida& e) {
      EXPECT_STREQ(e.what(), kServidorNaoResponde);
      EXPECT_FALSE(e.textoMotor().empty());
    }
  }
  EXPECT_FALSE(TDaoFiredac::getInstancia().isConnection());
  FirebirdTestServer::shared().religar();
  EXPECT_EQ(itens(), 1);
  EXPECT_TRUE(TDaoFiredac::getInstancia().isConnection());
}

TEST_F(ServidorQueReinicia, UmaTransacaoCortadaNaoFicaGravadaPelaMetade) {
  // Cut after its first write: the rest is not stored on the new attachment
  // without the first, the loss passes on and the scope can be run again.
  EXPECT_THROW(emTransacao([] {
                 executarSQL("INSERT INTO ITENS VALUES (2, 'Leite')");
                 reiniciarServidor();
                 executarSQL("INSERT INTO ITENS VALUES (3, 'Café')");
               }),
               EConexaoPerdida);
  EXPECT_EQ(itens(), 1);
  emTransacao([] {
    executarSQL("INSERT INTO ITENS VALUES (2, 'Leite')");
    executarSQL("INSERT INTO ITENS VALUES (3, 'Café')");
  });
  EXPECT_EQ(itens(), 3);

  // Cut before its commit: the commit says so, nothing of it was stored.
  EXPECT_THROW(emTransacao([] {
                 executarSQL("INSERT INTO ITENS VALUES (4, 'Sal')");
                 FirebirdTestServer::shared().parar();
               }),
               EConexaoPerdida);
  FirebirdTestServer::shared().religar();
  EXPECT_EQ(itens(), 3);
}

TEST_F(ServidorQueReinicia, UmBackupInterrompidoNaoDeixaArquivo) {
  auto& fb = FirebirdTestServer::shared();
  for (int i = 2; i < 400; ++i)
    executarSQL("INSERT INTO ITENS VALUES (" + std::to_string(i) + ", 'Item " + std::to_string(i) + "')");
  const auto backup = fb.novoArquivo(".backup");
  TEventosBackup ev;
  bool parado = false;
  std::string doMotor;
  ev.progresso = [&](const std::string&) {
    // Stopped once the service has begun writing the file.
    if (!parado && std::filesystem::exists(backup)) {
      parado = true;
      fb.parar();
    }
  };
  ev.erro = [&](const std::string& texto) { doMotor = texto; };
  std::string mensagem = "(nada levantado)";
  try {
    executarBackupFirebird({fb.servidor(), fb.usuario(), fb.senha(), banco_.string(), backup.string()}, ev);
  } catch (const EDatabaseError& e) {
    mensagem = e.what();
  }
  EXPECT_TRUE(parado);
  EXPECT_FALSE(std::filesystem::exists(backup));
  // The shop reads that the server did not answer and no backup was kept;
  // the engine's words go to the log.
  EXPECT_EQ(mensagem, "O backup não foi feito: o servidor de banco de dados " + fb.servidor() +
                          " não respondeu. Nenhum arquivo de backup foi guardado. Confira se o servidor está ligado e "
                          "faça o backup de novo.");
  EXPECT_FALSE(doMotor.empty());
  EXPECT_EQ(mensagem.find(doMotor), std::string::npos) << doMotor;

  // The server back, the station's own connection and a new backup work.
  fb.religar();
  EXPECT_EQ(itens(), 399);
  executarBackupFirebird({fb.servidor(), fb.usuario(), fb.senha(), banco_.string(), backup.string()}, {});
  EXPECT_GT(std::filesystem::file_size(backup), 0u);
  // Written by the server's account under its own umask, it is the user's alone once done.
  EXPECT_EQ(std::filesystem::status(backup).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A link that goes silent (no reset) does not hold the station for longer
// than its waits: the statement fails as a lost connection, and once the link
// passes bytes again the next one attaches anew.
TEST_F(ServidorQueReinicia, UmEnlaceMudoNaoPrendeAEstacao) {
  auto& fb = FirebirdTestServer::shared();
  talvora::testing::ProxyTcp enlace(fb.port());
  TIniOptions o;
  o.ConexaoDriverID = "FB";
  o.ConexaoServer = "127.0.0.1/" + std::to_string(enlace.porta());
  o.ConexaoDatabase = banco_.string();
  o.ConexaoUser_Name = fb.usuario();
  o.ConexaoPassword = fb.senha();
  const int espera = 1;
  auto estacao = TDaoFiredac::conectar(o, false, TParametrosConexao::kEsperaBloqueioPadrao, espera);
  auto contar = [&] {
    auto r = estacao->ComandSQL("select count(*) as N from ITENS");
    estacao->Commit();
    return r.qryReturn->fieldByName("N").asInteger();
  };
  ASSERT_EQ(contar(), 1);

  enlace.cortar();
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_THROW(contar(), EConexaoPerdida);
  // The wait, then the server's port (taken: the relay listens) and a new
  // attachment tried for three times as long: well below the system's own
  // minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(4 * espera + 5));
  EXPECT_FALSE(estacao->isConnection());

  enlace.religar();
  EXPECT_EQ(contar(), 1);
  EXPECT_TRUE(estacao->isConnection());
}

// The same on PostgreSQL: the loss in the shop's words, a transaction it cut
// stored in no part, and the next statement connected again.
TEST(PostgresQueReinicia, DizQueNaoRespondeNaoGravaPelaMetadeEReligaQuandoVolta) {
  auto& pg = talvora::testing::PostgresTestServer::shared();
  talvora::testing::TempDir dir;
  const auto ini = dir.write("connFirebird.ini", "[Conexao]\nDriverID=PG\nServer=127.0.0.1\nPorta=" +
                                                     std::to_string(pg.port()) + "\nDatabase=" + pg.createDatabase() +
                                                     "\nUser_Name=" + pg.user() + "\nPassword=\n");
  ASSERT_TRUE(conectarBanco(ini));
  struct Fechar {
    ~Fechar() {
      talvora::testing::PostgresTestServer::shared().start();
      fecharConexao();
    }
  } fechar;
  executarSQL("CREATE TABLE ITENS (ID INTEGER PRIMARY KEY, NOME VARCHAR(20))");
  executarSQL("INSERT INTO ITENS VALUES (1, 'Pão')");
  auto itens = [] { return consultarSQL("select count(*) as n from ITENS").qryReturn->field(0).asInteger(); };

  pg.stop();
  pg.start();
  EXPECT_EQ(itens(), 1);  // the first statement after the restart connects again unseen

  pg.stop();
  try {
    itens();
    ADD_FAILURE() << "a query answered with the server stopped";
  } catch (const EConexaoPerdida& e) {
    EXPECT_STREQ(e.what(), kServidorNaoResponde);
  }
  EXPECT_FALSE(TDaoFiredac::getInstancia().isConnection());
  pg.start();

  EXPECT_THROW(emTransacao([&] {
                 executarSQL("INSERT INTO ITENS VALUES (2, 'Leite')");
                 pg.stop();
                 pg.start();
                 executarSQL("INSERT INTO ITENS VALUES (3, 'Café')");
               }),
               EConexaoPerdida);
  EXPECT_EQ(itens(), 1);
  EXPECT_TRUE(TDaoFiredac::getInstancia().isConnection());
}

}  // namespace
}  // namespace talvora::persistence
