// A fresh embedded Firebird database file in a temporary folder, for one test.
// The file is created with the default character set WIN1252 and removed with
// its folder when the object goes.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace talvora::testing {

class FirebirdTestDb {
 public:
  // create=false gives only the path, for tests of the program's own create mode.
  explicit FirebirdTestDb(bool create = true);

  const std::filesystem::path& file() const { return file_; }
  const TempDir& dir() const { return dir_; }

  // Runs one statement on its own connection and commits (test set-up only).
  void execute(const std::string& sql) const;

 private:
  TempDir dir_;
  std::filesystem::path file_;
};

}  // namespace talvora::testing
