// Test main for screen tests: a QApplication on the offscreen platform, so the
// screens open, take typed keys and clicks and close without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "tests/support/test_process.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  talvora::testing::prepararProcessoDeTeste();
  int resultado = 0;
  {
    QApplication app(argc, argv);
    // As the program does: Qt took the desktop's locale, numbers stay in C's.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    resultado = RUN_ALL_TESTS();
  }
  talvora::testing::encerrarProcessoDeTeste();
  return resultado;
}
