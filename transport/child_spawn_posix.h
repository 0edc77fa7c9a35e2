// Starting another program with its output in pipes (POSIX): what the batch update
// does for each port's run and what the tests do for the programs they drive.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kivo {

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is the program: a path, or a name looked up on PATH
  std::vector<std::string> env;   // "NAME=value" entries replacing or adding to ours
  bool captureErr = true;         // standard error into a pipe too; else it stays ours
  bool ownProcessGroup = false;   // a terminal's Ctrl-C then reaches us alone
};

struct SpawnedChild {
  pid_t pid = -1;
  int outFd = -1;  // the read ends, close-on-exec
  int errFd = -1;  // -1 without captureErr
};

// Starts the program with standard input from /dev/null and no signal blocked.
// 0, or the errno of what failed (nothing is left open then).
int SpawnChild(const SpawnRequest& request, SpawnedChild* child);

}  // namespace kivo
