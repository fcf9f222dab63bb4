// Test main for screen tests: a QApplication on the offscreen platform, so the
// screens open, take typed keys and clicks and close without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("TZ")) setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
