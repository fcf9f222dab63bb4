// The test helper itself: a fresh embedded database that takes statements.
#include "tests/support/firebird_db.h"

#include <gtest/gtest.h>

namespace talvora::testing {
namespace {

TEST(FirebirdTestDb, CreatesAFreshEmbeddedDatabase) {
  std::filesystem::path file;
  {
    FirebirdTestDb db;
    file = db.file();
    EXPECT_TRUE(std::filesystem::exists(file));
    db.execute("CREATE TABLE T (ID INTEGER NOT NULL, NOME VARCHAR(20))");
    db.execute("INSERT INTO T VALUES (1, 'x')");
    EXPECT_THROW(db.execute("INSERT INTO NOPE VALUES (1)"), std::runtime_error);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace talvora::testing
