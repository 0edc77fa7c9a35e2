// The whole of kivobsl-sim behind its main(): the command line parsed, the line
// served until a signal ends it. Returns the program's exit status.
#pragma once

namespace kivo::sim {

int SimMain(int argc, char** argv);

}  // namespace kivo::sim
