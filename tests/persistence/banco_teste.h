// A fresh database per test on each driver (the embedded Firebird engine, a
// Firebird server reached over TCP as a shop with several stations has it,
// PostgreSQL), opened as the program's single connection from a settings
// file, with the tables of the test entities.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persistence/dao_firedac.h"
#include "persistence/facade.h"
#include "platform/show_message.h"
#include "tests/support/firebird_db.h"
#include "tests/support/firebird_server.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_dir.h"

namespace talvora::persistence::teste {

// Gives each parameterised test a new database on the driver its parameter picks, with the
// program's single connection open on it. SetUp writes a settings file for that driver, connects
// through it, creates the entity tables and last puts in a handler that collects the messages
// shown; TearDown undoes the handler and the connection. A second connection can be opened from
// the same settings file, so a test can check what the first one really committed.
enum class Driver { Firebird, FirebirdServidor, Postgres };

// GoogleTest needs these suffixes to be unique. A new driver without its own case would fall
// through to the last return and also be named Postgres.
inline std::string driverName(const ::testing::TestParamInfo<Driver>& info) {
  switch (info.param) {
    case Driver::Firebird: return "Firebird";
    case Driver::FirebirdServidor: return "FirebirdServidor";
    case Driver::Postgres: break;
  }
  return "Postgres";
}

class BancoTeste : public ::testing::TestWithParam<Driver> {
 protected:
  void SetUp() override {
    if (GetParam() == Driver::Firebird) {
      fb_.emplace();
      settings_ = dir_.write("connFirebird.ini", "[Conexao]\nDriverID=FB\nServer=\nDatabase=" + fb_->file().string() +
                                                     "\nUser_Name=SYSDBA\nPassword=masterkey\n");
    } else if (GetParam() == Driver::FirebirdServidor) {
      auto& fb = talvora::testing::FirebirdTestServer::shared();
      settings_ = dir_.write("connFirebird.ini", "[Conexao]\nDriverID=FB\nServer=" + fb.servidor() +
                                                     "\nDatabase=" + fb.criarBanco().string() +
                                                     "\nUser_Name=" + fb.usuario() + "\nPassword=" + fb.senha() + "\n");
    } else {
      auto& pg = talvora::testing::PostgresTestServer::shared();
      // The file keeps its Firebird name here too: DriverID inside it picks the driver.
      settings_ = dir_.write("connFirebird.ini",
                             "[Conexao]\nDriverID=PG\nServer=127.0.0.1\nPorta=" + std::to_string(pg.port()) +
                                 "\nDatabase=" + pg.createDatabase() + "\nUser_Name=" + pg.user() + "\nPassword=\n");
    }
    ASSERT_TRUE(conectarBanco(settings_));
    criarTabela("CAIXA", "ID",
                "NOMECX VARCHAR(30), SERIE INTEGER, NSU INTEGER, IPCAIXA VARCHAR(30), IMPRESSORA INTEGER");
    // Beyond the key no column is NOT NULL, so a missing required value has to be caught by the
    // entity and not by the database.
    criarTabela("VENDAS", "VEN_ID",
                "VEN_CLIENTE VARCHAR(50), VEN_QTD INTEGER, VEN_DATA DATE, VEN_HORA TIME, VEN_TOTAL DOUBLE PRECISION, "
                "VEN_EMISSAO TIMESTAMP, VEN_CODIGO BIGINT, VEN_OBS VARCHAR(100), VEN_RASCUNHO VARCHAR(10)");
    criarTabela("GRUPOS", "GRP_ID", "GRP_NOME VARCHAR(50)");
    criarTabela("GRUPOS_OBSERV", "GRP_OBS_ID", "GRP_PK_ID INTEGER, GRP_PK_OBS INTEGER");
    // The handler holds this fixture's address, so it must be taken out again before the fixture
    // is destroyed.
    old_ = SetShowMessageHandler([this](const std::string& m) { mensagens_.push_back(m); });
  }

  void TearDown() override {
    SetShowMessageHandler(old_);
    // Runs before the members are destroyed, so the temporary folder and the embedded database are
    // not removed under an open connection.
    fecharConexao();
  }

  bool postgres() const { return GetParam() == Driver::Postgres; }

  // A table whose integer key the database generates when the insert leaves it out.
  void criarTabela(const std::string& tabela, const std::string& chave, const std::string& colunas) {
    if (postgres()) {
      executarSQL("CREATE TABLE " + tabela + " (" + chave + " SERIAL PRIMARY KEY, " + colunas + ")");
      return;
    }
    executarSQL("CREATE TABLE " + tabela + " (" + chave + " INTEGER NOT NULL, " + colunas + ")");
    executarSQL("ALTER TABLE " + tabela + " ADD CONSTRAINT PK_" + tabela + " PRIMARY KEY (" + chave + ")");
    executarSQL("CREATE SEQUENCE GEN_" + tabela);
    // The trigger fills the key only when the insert leaves it null, and the sequence's first
    // value is 1, as with SERIAL. The keys the tests expect (1, 2, 3) rest on this.
    executarSQL("create trigger " + tabela + "_bi for " + tabela + "\nactive before insert position 0\nas\nbegin\n" +
                "  if (new." + chave + " is null) then \n   new." + chave + " = gen_id(gen_" + tabela + ",1);\nend");
  }

  // A second connection to the same database, apart from the program's.
  std::shared_ptr<TDaoFiredac> outraConexao() const {
    TIniOptions o;
    o.LoadFromFile(settings_);
    return TDaoFiredac::conectar(o);
  }

  static int contar(TDaoFiredac& dao, const std::string& tabela) {
    auto r = dao.ComandSQL("select count(*) as N from " + tabela);
    int n = r.qryReturn->fieldByName("N").asInteger();
    // The number is read first; the commit then ends the count's transaction, so a later count on
    // this connection starts a new one and is not held to an old snapshot.
    dao.Commit();
    return n;
  }

  talvora::testing::TempDir dir_;
  std::optional<talvora::testing::FirebirdTestDb> fb_;
  std::filesystem::path settings_;
  std::vector<std::string> mensagens_;
  ShowMessageHandler old_;
};

}  // namespace talvora::persistence::teste
