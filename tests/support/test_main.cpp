// The test programs' main: every test runs on the tests' scaled clock, so the fixed
// waits meant for real sensors pass quickly against the simulator. A test that
// needs real time or a stepped clock installs its own with UseClock.
#include <gtest/gtest.h>

#include "tests/clock/test_clock.h"

namespace {

int RunAllTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
  return kivo::test::ScaledProgramMain(&RunAllTests, argc, argv);
}
