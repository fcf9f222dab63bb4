// A backup the database server writes into the Talvora folder becomes the
// shop's user's alone: a file of another account is replaced by the user's
// own copy, readable by it alone, with the same bytes.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace talvora
