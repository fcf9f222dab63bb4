// Test main for the Qt-free tests: a fixed time zone so date tests mean the same everywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/support/test_process.h"

int main(int argc, char** argv) {
  talvora::testing::prepararProcessoDeTeste();
  ::testing::InitGoogleTest(&argc, argv);
  const int resultado = RUN_ALL_TESTS();
  talvora::testing::encerrarProcessoDeTeste();
  return resultado;
}
