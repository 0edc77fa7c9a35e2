// kivobsl-sim on real time: the program as installed.
#include "sim/sim_program.h"

int main(int argc, char** argv) {
  return kivo::sim::SimMain(argc, argv);
}
