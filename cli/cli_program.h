// The whole of kivobsl-cli behind its main(): the command line parsed and the
// command run. Returns the program's exit status.
#pragma once

namespace kivo::cli {

int CliMain(int argc, char** argv);

}  // namespace kivo::cli
