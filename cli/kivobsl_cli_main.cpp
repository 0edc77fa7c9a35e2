// kivobsl-cli on real time: the program as installed.
#include "cli/cli_program.h"

int main(int argc, char** argv) {
  return kivo::cli::CliMain(argc, argv);
}
