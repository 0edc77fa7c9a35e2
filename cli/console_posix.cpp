/*
 * Gives kivobsl-cli its POSIX console: arguments are copied from argv as they stand, terminal
 * tests go through isatty, and SIGINT, SIGTERM and SIGHUP all reach one caller-given handler.
 */
#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "cli/console.h"

namespace kivo::cli {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

void CatchStopRequests(void (*onStop)(int)) {
  struct sigaction action {};
  action.sa_handler = onStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

}  // namespace kivo::cli
