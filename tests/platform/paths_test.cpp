// The Talvora folder is the user's own: where it is when HOME is not set, and
// a backup the database server writes into it becomes the shop's user's
// alone: a file of another account is replaced by the user's own copy,
// readable by it alone, with the same bytes.
#include "platform/paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "tests/support/temp_dir.h"

namespace talvora {
namespace {

struct Dono {
  uid_t uid;
  unsigned modo;
};

Dono donoDe(const std::filesystem::path& arquivo) {
  struct stat info {};
  if (::stat(arquivo.c_str(), &info) != 0) return {static_cast<uid_t>(-1), 0};
  return {info.st_uid, static_cast<unsigned>(info.st_mode & 07777)};
}

TEST(TomarParaOUsuario, ABackupWrittenByAnotherAccountBecomesTheUsersAlone) {
  testing::TempDir dir;
  const std::string bytes = "backup\n" + std::string(100000, 'x');
  for (const bool deOutraConta : {false, true}) {
    SCOPED_TRACE(deOutraConta ? "another account's" : "the user's");
    const auto arquivo = dir.write(deOutraConta ? "servidor.backup" : "proprio.backup", bytes);
    ASSERT_EQ(::chmod(arquivo.c_str(), 0644), 0);
    if (deOutraConta) {
      if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account takes root";
      ASSERT_EQ(::chown(arquivo.c_str(), 65534, 65534), 0);
    }
    EXPECT_TRUE(tomarParaOUsuario(arquivo));
    const Dono dono = donoDe(arquivo);
    EXPECT_EQ(dono.uid, ::geteuid());
    EXPECT_EQ(dono.modo, 0600u);
    EXPECT_EQ(testing::readFile(arquivo), bytes);
    EXPECT_FALSE(std::filesystem::exists(arquivo.string() + ".copia"));
  }
  EXPECT_FALSE(tomarParaOUsuario(dir / "nao-existe.backup"));
}

// The copy that would take the place of another account's file cannot be made
// (its name is held by a folder): the file is not taken, and stays as it was.
TEST(TomarParaOUsuario, AFileThatCannotBeCopiedForTheUserIsNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account takes root";
  testing::TempDir dir;
  const auto arquivo = dir.write("servidor.backup", "backup");
  ASSERT_EQ(::chown(arquivo.c_str(), 65534, 65534), 0);
  dir.write("servidor.backup.copia/ocupado", "");
  EXPECT_FALSE(tomarParaOUsuario(arquivo));
  EXPECT_EQ(donoDe(arquivo).uid, 65534u);
  EXPECT_EQ(testing::readFile(arquivo), "backup");
}

// Started from a service or cron, without HOME: the folder is in the home the
// account database gives the account the program runs as, never in /tmp.
// TALVORA_HOME and HOME still come first.
TEST(TalvoraHome, WithoutHomeItIsInTheAccountsOwnHome) {
  const struct passwd* conta = ::getpwuid(::geteuid());
  ASSERT_NE(conta, nullptr);
  const std::filesystem::path esperado = std::filesystem::path(conta->pw_dir) / "Talvora";
  const testing::ScopedEnv talvora("TALVORA_HOME", ""), home("HOME", "");
  ::unsetenv("TALVORA_HOME");
  ::unsetenv("HOME");
  EXPECT_EQ(talvoraHome(), esperado);
  ::setenv("HOME", "", 1);
  EXPECT_EQ(talvoraHome(), esperado);
  ::setenv("HOME", "/casa/loja", 1);
  EXPECT_EQ(talvoraHome(), "/casa/loja/Talvora");
  ::setenv("TALVORA_HOME", "/srv/talvora", 1);
  EXPECT_EQ(talvoraHome(), "/srv/talvora");
}

// An account that the account database does not know has no home: without
// HOME the program says so rather than pick a folder; and the folder's owner
// is compared with the account the program runs as (the effective one).
TEST(TalvoraHome, AnAccountWithoutAHomeIsToldAndAFolderOfAnotherAccountRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another account takes root";
  constexpr uid_t kSemCadastro = 54321;
  if (::getpwuid(kSemCadastro)) GTEST_SKIP() << "uid 54321 has an account here";
  testing::TempDir dir;
  const testing::ScopedEnv talvora("TALVORA_HOME", ""), home("HOME", "");
  ::unsetenv("TALVORA_HOME");
  ::unsetenv("HOME");
  ASSERT_EQ(::seteuid(kSemCadastro), 0);
  std::string semCasa;
  try {
    talvoraHome();
  } catch (const EPastaTalvora& e) {
    semCasa = e.what();
  }
  ::setenv("TALVORA_HOME", dir.path().c_str(), 1);
  std::string alheia;
  try {
    conferirPastaTalvora();
  } catch (const EPastaTalvora& e) {
    alheia = e.what();
  }
  ASSERT_EQ(::seteuid(0), 0);
  EXPECT_EQ(semCasa,
            "A pasta do Talvora não pôde ser escolhida: a variável HOME não está definida e a conta uid 54321 não tem "
            "pasta pessoal no cadastro de contas do sistema. Defina TALVORA_HOME com a pasta do Talvora desta conta e "
            "inicie o programa de novo.");
  EXPECT_THAT(alheia, ::testing::StartsWith("A pasta do Talvora " + dir.path().string() +
                                            " pertence à conta root (uid 0), não à conta uid 54321 que executa o "
                                            "programa"));
  EXPECT_NO_THROW(conferirPastaTalvora()) << "the same folder is root's own";
}

// The folders the program keeps its data in ("Dados" above all) are checked
// as the Talvora folder is: an entry of another account is refused naming its
// path and owner, and a link is followed only when it and what it leads to
// are the user's (one planted as "Dados/Banco.fdb" would have the engine open
// another account's file). Another account (65534) takes root to make.
TEST(ConferirPastaTalvora, ADataFoldersEntriesAndLinksAreTheUsersOwn) {
  namespace fs = std::filesystem;
  const bool root = ::geteuid() == 0;
  auto dar = [](const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0); };
  const struct {
    const char* nome;
    bool outraConta;  // the case gives something to another account
    std::function<void(const testing::TempDir& d, const fs::path& talvora)> plantar;
    const char* recusado;  // the path the refusal names, under the test's folder; "" for none
    const char* como;      // the refusal's first words, and what follows the path
    const char* depois;
  } casos[] = {
      {"the user's link in Dados' place, to a folder of the user's", false,
       [](const testing::TempDir& d, const fs::path& t) {
         d.write("dados-do-usuario/Banco.fdb", "banco");
         fs::create_directory_symlink(d / "dados-do-usuario", t / "Dados");
       },
       "", "", ""},
      {"the user's link as Dados/Banco.fdb, to a file of the user's", false,
       [](const testing::TempDir& d, const fs::path& t) {
         d.write("Banco.fdb", "banco");
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "Banco.fdb", t / "Dados" / "Banco.fdb");
       },
       "", "", ""},
      {"the user's link as Dados/Banco.fdb, to nothing", false,
       [](const testing::TempDir& d, const fs::path& t) {
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "sumido.fdb", t / "Dados" / "Banco.fdb");
       },
       "Talvora/Dados/Banco.fdb", "O link ", " leva a "},
      {"another account's link as Dados/Banco.fdb, to the user's file", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         d.write("Banco.fdb", "banco");
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "Banco.fdb", t / "Dados" / "Banco.fdb");
         dar(t / "Dados" / "Banco.fdb");
       },
       "Talvora/Dados/Banco.fdb", "O link ", " pertence à conta "},
      {"the user's link as Dados/Banco.fdb, to another account's file", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         dar(d.write("alheio.fdb", "banco"));
         fs::create_directories(t / "Dados");
         fs::create_symlink(d / "alheio.fdb", t / "Dados" / "Banco.fdb");
       },
       "Talvora/Dados/Banco.fdb", "O link ", " leva a "},
      {"another account's file where the user's link Dados leads", true,
       [&](const testing::TempDir& d, const fs::path& t) {
         dar(d.write("dados-do-usuario/Banco.fdb", "banco"));
         fs::create_directory_symlink(d / "dados-do-usuario", t / "Dados");
       },
       "Talvora/Dados/Banco.fdb", "O arquivo ", " pertence à conta "},
      {"another account's backup left in Dados", true,
       [&](const testing::TempDir&, const fs::path& t) {
         fs::create_directories(t / "Dados");
         std::ofstream(t / "Dados" / "101226-081503.backup") << "backup";
         dar(t / "Dados" / "101226-081503.backup");
       },
       "Talvora/Dados/101226-081503.backup", "O arquivo ", " pertence à conta "},
      {"another account's folder among the documents' folders", true,
       [&](const testing::TempDir&, const fs::path& t) {
         fs::create_directories(t / "ArquivosXML" / "NFe");
         dar(t / "ArquivosXML" / "NFe");
       },
       "Talvora/ArquivosXML/NFe", "A pasta ", " pertence à conta "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.outraConta && !root) continue;  // the others still run
    testing::TempDir dir;
    const fs::path talvora = dir / "Talvora";
    fs::create_directories(talvora);
    c.plantar(dir, talvora);
    const testing::ScopedEnv home("TALVORA_HOME", talvora.string());
    std::string recusa;
    try {
      conferirPastaTalvora();
    } catch (const EPastaTalvora& e) {
      recusa = e.what();
    }
    if (!*c.recusado) {
      EXPECT_EQ(recusa, "");
      continue;
    }
    EXPECT_THAT(recusa, ::testing::StartsWith(c.como + (dir / c.recusado).string() + c.depois)) << recusa;
    if (c.outraConta) {
      EXPECT_THAT(recusa, ::testing::HasSubstr("(uid 65534), não à conta "));
    }
  }
}

}  // namespace
}  // namespace talvora
