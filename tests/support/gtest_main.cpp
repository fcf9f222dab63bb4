// Test main for the Qt-free tests: a fixed time zone so date tests mean the same everywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  if (!std::getenv("TZ")) setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
