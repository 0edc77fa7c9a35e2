// What kivobsl-cli needs from the console, on POSIX and on Windows alike.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kivo::cli {

// True when `stream` (stdin, stdout or stderr) is a terminal or console window.
bool IsTerminal(std::FILE* stream);

// The program's arguments after its name, as UTF-8 (on Windows from the wide
// command line, so names outside the ANSI code page arrive whole). On Windows the
// console is also set to show UTF-8 output.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Calls `onStop` when the user asks the program to stop: Ctrl-C, SIGTERM and a
// closed terminal on POSIX (without SA_RESTART, so a question waiting on the
// terminal returns at once); Ctrl-C, Ctrl-Break and a closed console window on
// Windows. `onStop` may only set a flag.
void CatchStopRequests(void (*onStop)(int));

}  // namespace kivo::cli
