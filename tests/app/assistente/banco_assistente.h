// Databases for the tests that need the whole schema (the assistant's, the
// point of sale's): the program's connection opened from a settings file under
// a temporary Talvora folder that also holds the import files. Building the
// whole schema takes many DDL commits, so it is built once per run into a
// model file that each test copies.
#pragma once

#include <gtest/gtest.h>
#include <ibase.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/controller_assistente_db.h"
#include "persistence/facade.h"
#include "persistence/query.h"
#include "platform/show_message.h"
#include "registry/aviso.h"
#include "tests/support/firebird_db.h"
#include "tests/support/temp_dir.h"

namespace talvora::app::teste {

using namespace persistence;

// The embedded engine's threads are stopped once the tests are done, so that
// none is still winding down while the leak checker walks the threads at exit.
class EncerrarFirebird : public ::testing::Environment {
 public:
  void TearDown() override { fb_shutdown(0, fb_shutrsn_app_stopped); }
};
inline ::testing::Environment* const kEncerrarFirebird = ::testing::AddGlobalTestEnvironment(new EncerrarFirebird);

class BancoAssistente : public ::testing::Test {
 protected:
  void SetUp() override {
    prepararPasta(home_);
    oldMsg_ = SetShowMessageHandler([this](const std::string& m) { mensagens_.push_back(m); });
    oldAviso_ = SetAvisoHandler([this](const std::string& m) { avisos_.push_back(m); });
  }
  void TearDown() override {
    fecharConexao();
    SetAvisoHandler(oldAviso_);
    SetShowMessageHandler(oldMsg_);
  }

  // The settings file and the import files of the Talvora folder.
  static void prepararPasta(const talvora::testing::TempDir& home, const std::filesystem::path& banco = {});

  void escreverConexao(const std::filesystem::path& banco) const { prepararPasta(home_, banco); }

  void abrir(const std::filesystem::path& banco) {
    escreverConexao(banco);
    ASSERT_TRUE(conectarBanco(home_ / "connFirebird.ini"));
  }

  // A copy of a database with the whole schema and the first data, opened.
  void abrirBancoCompleto() {
    std::filesystem::copy_file(modelo(), fb_.file());
    abrir(fb_.file());
  }

  // An assistant whose progress texts go to progresso_.
  std::unique_ptr<TControllerAssistenteDB> assistente() {
    auto a = std::make_unique<TControllerAssistenteDB>();
    a->OnExecute([this](const std::string& t) { progresso_.push_back(t); });
    return a;
  }

  // Statements of a test's own set-up, on the program's connection.
  static void executar(const std::string& sql) {
    TDaoFiredac::getInstancia().executar(TSqlComando::bruto(sql));
    TDaoFiredac::getInstancia().Commit();
  }
  // The first column of the first row of `sql`, as text.
  static std::string valor(const std::string& sql) {
    TResultORM r = consultarSQL(sql);
    return r.qryReturn->isEmpty() ? "<none>" : r.qryReturn->field(0).asString();
  }
  static int contar(const std::string& sqlDe) { return std::stoi(valor("select count(*) from " + sqlDe)); }
  // The names of the program's own indexes (IDX_...), in order, joined by commas.
  static std::string indicesIDX() {
    return valor(
        "select list(trim(rdb$index_name), ',') from (select rdb$index_name from rdb$indices where "
        "rdb$index_name starting with 'IDX_' order by 1)");
  }

  // Built once per run of the tests, on first use.
  static const std::filesystem::path& modelo();

  talvora::testing::TempDir home_;
  talvora::testing::ScopedEnv env_{"TALVORA_HOME", home_.path().string()};
  talvora::testing::FirebirdTestDb fb_{false};
  std::vector<std::string> progresso_;
  std::vector<std::string> mensagens_;
  std::vector<std::string> avisos_;
  ShowMessageHandler oldMsg_;
  AvisoHandler oldAviso_;
};

}  // namespace talvora::app::teste
