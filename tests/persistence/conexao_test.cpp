// Opening the single connection from the settings file: the create mode, the
// errors before and after, and the settings file itself.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "persistence/errors.h"
#include "persistence/facade.h"
#include "persistence/firebird_icu.h"
#include "persistence/ini_options.h"
#include "tests/persistence/entidades_teste.h"
#include "tests/support/firebird_db.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_process.h"

namespace talvora::persistence {
namespace {

using talvora::testing::FirebirdTestDb;
using talvora::testing::TempDir;
using teste::TCaixaTeste;

std::string settingsFor(const std::filesystem::path& db) {
  return "[Conexao]\nDriverID=FB\nServer=\nDatabase=" + db.string() + "\nUser_Name=SYSDBA\nPassword=masterkey\n";
}

void expectMessage(const std::function<void()>& f, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.what(), message);
  }
}

TEST(Conexao, CreateModeCreatesAMissingDatabaseInWindows1252) {
  TempDir dir;
  auto db = dir / "Dados" / "Banco.fdb";
  auto ini = dir.write("connFireBird.ini", settingsFor(db));
  TDaoFiredac::OnOpenMode();
  bool ok = conectarBanco(dir / "connFirebird.ini");  // both spellings name one file
  TDaoFiredac::OFFOpenMode();
  ASSERT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::exists(db));
  auto r = consultarSQL("select RDB$CHARACTER_SET_NAME from RDB$DATABASE");
  EXPECT_EQ(r.qryReturn->field(0).asString(), "WIN1252");
  // Another path while the instance exists gives the same instance.
  EXPECT_EQ(&TDaoFiredac::getInstancia(ini),
            &TDaoFiredac::getInstancia(dir.write("outro.ini", settingsFor(dir / "x"))));
  fecharConexao();
}

// The embedded engine's page cache: a database whose header sets none gets
// the program's number, and its header stays as it was; a number set there by
// hand is kept.
TEST(Conexao, EmbeddedDatabaseGetsTheProgramsPageCacheUnlessItsHeaderSetsOne) {
  TempDir dir;
  const auto db = dir / "Banco.fdb";
  const auto ini = dir.write("connFirebird.ini", settingsFor(db));
  auto paginas = [&] {
    EXPECT_TRUE(conectarBanco(ini));
    const int n = consultarSQL("select MON$PAGE_BUFFERS from MON$DATABASE").qryReturn->field(0).asInteger();
    fecharConexao();
    return n;
  };
  TDaoFiredac::OnOpenMode();
  EXPECT_EQ(paginas(), 16384) << "created";
  TDaoFiredac::OFFOpenMode();
  EXPECT_EQ(paginas(), 16384) << "opened again";
  EXPECT_EQ(std::system(("fbstat -h '" + db.string() + "' | grep -Eq 'Page buffers[[:space:]]+0$'").c_str()), 0)
      << "the header sets no page cache";
  ASSERT_EQ(std::system(("gfix -user SYSDBA -buffers 4096 '" + db.string() + "'").c_str()), 0);
  EXPECT_EQ(paginas(), 4096);
}

TEST(Conexao, MissingFilesAndNoConnection) {
  TempDir dir;
  expectMessage([&] { conectarBanco(dir / "connFirebird.ini"); }, kArquivoConfiguracaoNaoEncontrado);
  auto ini = dir.write("connFirebird.ini", settingsFor(dir / "nao_existe.fdb"));
  EXPECT_THROW(conectarBanco(ini), EDatabaseError) << "outside the create mode a missing database is an error";
  EXPECT_FALSE(std::filesystem::exists(dir / "nao_existe.fdb"));

  TCaixaTeste caixa;
  const std::pair<const char*, std::function<void()>> semConexao[] = {
      {"consultarSQL", [] { consultarSQL("select 1 from RDB$DATABASE"); }},
      {"executarSQL", [] { executarSQL("delete from CAIXA"); }},
      {"buscarTodos", [] { buscarTodos(TCaixaTeste::Classe()); }},
      {"buscarPorChave", [] { buscarPorChave(TCaixaTeste::Classe(), 1); }},
      {"excluirRegistro", [&] { excluirRegistro(caixa); }},
      {"getCampoChave", [&] { getCampoChave(caixa); }},
      {"_insert", [&] { caixa._insert(); }},
      {"load by key", [] { TCaixaTeste c(1); }},
      {"emTransacao", [] { emTransacao([] {}); }},
  };
  for (const auto& [nome, f] : semConexao) {
    SCOPED_TRACE(nome);
    expectMessage(f, kDaoNaoInicializado);
  }
}

TEST(Conexao, SettingsLongerThanTheConnectionBufferHoldsAreRefusedByName) {
  FirebirdTestDb db;
  auto ini = [&](const std::string& usuario, const std::string& senha) {
    return db.dir().write("connFirebird.ini", "[Conexao]\nDriverID=FB\nServer=\nDatabase=" + db.file().string() +
                                                  "\nUser_Name=" + usuario + "\nPassword=" + senha + "\n");
  };
  // 260 bytes: a length kept in one byte reads 4, and the rest would follow as
  // parameters of its own, here a user name.
  const std::string senhaForjada = "abcd\x1C\x07INTRUSO" + std::string(260 - 13, 'x');
  const struct {
    const char* nome;
    std::string usuario, senha, chave;
  } recusados[] = {
      {"forged password", "SYSDBA", senhaForjada, "\"Password\""},
      {"password of 256 bytes", "SYSDBA", std::string(256, 's'), "\"Password\""},
      {"user of 256 bytes", std::string(256, 'U'), "masterkey", "\"User_Name\""},
  };
  for (const auto& c : recusados) {
    SCOPED_TRACE(c.nome);
    try {
      conectarBanco(ini(c.usuario, c.senha));
      ADD_FAILURE() << "connected as "
                    << consultarSQL("select CURRENT_USER from RDB$DATABASE").qryReturn->field(0).asString();
      fecharConexao();
    } catch (const EDatabaseError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.chave));
    }
  }
  ASSERT_TRUE(conectarBanco(ini("SYSDBA", std::string(255, 's'))));
  EXPECT_EQ(consultarSQL("select CURRENT_USER from RDB$DATABASE").qryReturn->field(0).asString(), "SYSDBA");
  fecharConexao();
}

// The engine's search for its ICU library: names no folder holds are refused at
// once while the engine starts, and only then; every other name is the loader's.
TEST(Conexao, TheEnginesStartRefusesOnlyIcuNamesNoFolderHolds) {
  const struct {
    const char* nome;
    bool noInicioDoMotor;
    bool recusado;
  } casos[] = {
      {"libicuuc.so.5", true, true},
      {"libicui18n.so.4_19", true, true},
      {"libicuuc.so.5", false, false},
      {"libnaoexiste.so.1", true, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.nome) + (c.noInicioDoMotor ? " while the engine starts" : " afterwards"));
    const long antes = nomesIcuRecusados();
    std::optional<InicioDoMotor> inicio;
    if (c.noInicioDoMotor) inicio.emplace();
    EXPECT_EQ(dlopen(c.nome, RTLD_LAZY), nullptr);
    const char* erro = dlerror();
    ASSERT_NE(erro, nullptr) << "the loader's message is left as after any failed search";
    EXPECT_THAT(erro, ::testing::HasSubstr(std::string(c.nome) + ": cannot open shared object file"));
    EXPECT_EQ(nomesIcuRecusados() - antes, c.recusado ? 1 : 0);
  }
}

// Run alone, in a process of its own, by the test below: the process's first
// connection is the one that starts the engine.
TEST(Conexao, DISABLED_PrimeiraConexaoDoProcesso) {
  TempDir dir;
  auto ini = dir.write("connFirebird.ini", settingsFor(dir / "Banco.fdb"));
  TDaoFiredac::OnOpenMode();
  const bool ok = conectarBanco(ini);
  TDaoFiredac::OFFOpenMode();
  ASSERT_TRUE(ok);
  EXPECT_EQ(consultarSQL("select upper('ação') from RDB$DATABASE").qryReturn->field(0).asString(), "AÇÃO");
  EXPECT_GT(nomesIcuRecusados(), 0) << "every absent ICU version name went through the loader's search";
  // The engine still found the installed library, and under the same name it
  // still loads while the engine starts.
  std::string icu;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* dado) {
        const std::string nome = info->dlpi_name;
        if (nome.find("/libicuuc.so.") != std::string::npos) *static_cast<std::string*>(dado) = nome;
        return 0;
      },
      &icu);
  ASSERT_FALSE(icu.empty());
  const InicioDoMotor inicio;
  void* mesma = dlopen(std::filesystem::path(icu).filename().c_str(), RTLD_LAZY);
  EXPECT_NE(mesma, nullptr) << dlerror();
  if (mesma) dlclose(mesma);
  fecharConexao();
}

TEST(Conexao, TheFirstConnectionFindsTheEnginesIcuWithoutSearchingEveryVersion) {
  TempDir dir;
  const auto log = dir / "filho.log";
  // The child is about the engine's start, not its leaks: LeakSanitizer's
  // tracer, which crashes now and then at such a process's end, stays out.
  const pid_t filho = talvora::testing::iniciarCasoEmProcesso("Conexao.DISABLED_PrimeiraConexaoDoProcesso",
                                                              {{"LSAN_OPTIONS", "detect_leaks=0"}}, log);
  ASSERT_TRUE(talvora::testing::esperarProcesso(filho)) << talvora::testing::readFile(log);
  const std::string saida = talvora::testing::readFile(log);
  EXPECT_THAT(saida, ::testing::HasSubstr("[  PASSED  ] 1 test.")) << saida;
}

TEST(IniOptions, ReadsWritesAndDefaults) {
  TempDir dir;
  TIniOptions padrao;
  padrao.LoadFromFile(dir / "nao_existe.ini");
  EXPECT_EQ(padrao.TipoEncoding, "UTF8");
  EXPECT_EQ(padrao.ConexaoSGBD, "Firebird");
  EXPECT_EQ(padrao.ConexaoDriverID, "FB");
  EXPECT_EQ(padrao.ConexaoServer, "127.0.0.1");
  EXPECT_EQ(padrao.ConexaoDatabase, "");
  EXPECT_EQ(padrao.ConexaoUser_Name, "SYSDBA");
  EXPECT_EQ(padrao.ConexaoPassword, "pondercat");
  EXPECT_EQ(padrao.ConexaoPorta, 0);

  TIniOptions lido;
  lido.LoadFromFile(dir.write("c.ini", "[conexao]\ndriverid = PG\nPorta=5433\nServer=\n[TIPO]\nEncoding=WIN1252\n"));
  EXPECT_EQ(lido.ConexaoDriverID, "PG");
  EXPECT_EQ(lido.ConexaoPorta, 5433);
  EXPECT_EQ(lido.ConexaoServer, "");
  EXPECT_EQ(lido.TipoEncoding, "WIN1252");
  EXPECT_EQ(lido.ConexaoUser_Name, "SYSDBA");

  lido.ConexaoDatabase = "/dados/Banco.fdb";
  lido.SaveToFile(dir / "salvo.ini");
  TIniOptions relido;
  relido.LoadFromFile(dir / "salvo.ini");
  EXPECT_EQ(relido.ConexaoDatabase, "/dados/Banco.fdb");
  EXPECT_EQ(relido.ConexaoDriverID, "PG");
  EXPECT_EQ(relido.ConexaoPorta, 5433);
  EXPECT_EQ(relido.ConexaoPassword, "pondercat");
}

}  // namespace
}  // namespace talvora::persistence
