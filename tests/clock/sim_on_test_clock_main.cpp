// kivobsl-sim on the tests' scaled clock (KIVO_TEST_TIME_SCALE), the partner of
// kivobsl-cli-testclock: its pauses and its pacing shortened by the same scale.
// Built with the tests only; never installed or packaged.
#include "sim/sim_program.h"
#include "tests/clock/test_clock.h"

int main(int argc, char** argv) {
  return kivo::test::ScaledProgramMain(&kivo::sim::SimMain, argc, argv);
}
