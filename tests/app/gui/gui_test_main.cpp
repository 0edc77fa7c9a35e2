// One QApplication for every window test, on the offscreen platform unless the
// caller chose another, and on the tests' scaled clock as every engine test is.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/clock/test_clock.h"

namespace {

int RunWindowTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return kivo::test::ScaledProgramMain(&RunWindowTests, argc, argv);
}
