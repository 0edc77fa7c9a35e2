#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell header builds on its types.
#include <shellapi.h>

#include <csignal>
#include <cstdlib>
#include <io.h>

#include "cli/console.h"
#include "transport/utf16_win32.h"

namespace kivo::cli {
namespace {

void (*gOnStop)(int) = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (gOnStop != nullptr) gOnStop(SIGINT);
      return TRUE;  // handled: the run stops by itself, as after a signal
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // The console keeps its code page after the program: the one it had comes back.
  static const UINT previousCodePage = GetConsoleOutputCP();
  if (previousCodePage != 0 && previousCodePage != CP_UTF8) {
    SetConsoleOutputCP(CP_UTF8);
    std::atexit([] { SetConsoleOutputCP(previousCodePage); });
  }
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool IsTerminal(std::FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

void CatchStopRequests(void (*onStop)(int)) {
  gOnStop = onStop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace kivo::cli
