// What kivobsl-cli needs from the console, on POSIX and on Windows alike.
#pragma once

#include <cstdio>

namespace kivo::cli {

// True when `stream` (stdin, stdout or stderr) is a terminal or console window.
bool IsTerminal(std::FILE* stream);

// Calls `onStop` when the user asks the program to stop: Ctrl-C, SIGTERM and a
// closed terminal on POSIX (without SA_RESTART, so a question waiting on the
// terminal returns at once); Ctrl-C, Ctrl-Break and a closed console window on
// Windows. `onStop` may only set a flag.
void CatchStopRequests(void (*onStop)(int));

}  // namespace kivo::cli
