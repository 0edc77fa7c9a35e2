// kivobsl-cli on the tests' scaled clock (KIVO_TEST_TIME_SCALE): the same program,
// its fixed waits shortened, for the end-to-end tests and the interruption matrix.
// Built with the tests only; never installed or packaged.
#include "cli/cli_program.h"
#include "tests/clock/test_clock.h"

int main(int argc, char** argv) {
  return kivo::test::ScaledProgramMain(&kivo::cli::CliMain, argc, argv);
}
