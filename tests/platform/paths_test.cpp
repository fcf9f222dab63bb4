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

}  // namespace
}  // namespace talvora
