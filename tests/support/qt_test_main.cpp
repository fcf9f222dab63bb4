// Test main for screen tests: a QApplication on the offscreen platform, so the
// screens open, take typed keys and clicks and close without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/test_process.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  talvora::testing::prepararProcessoDeTeste();
  int resultado = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    resultado = RUN_ALL_TESTS();
  }
  talvora::testing::encerrarProcessoDeTeste();
  return resultado;
}
