// kivobsl.exe: the desktop firmware updater on Windows.
#include "app/win32/win32_window.h"
// windows.h (through the window's header) first.
#include <shellapi.h>

#include <string>
#include <vector>

#include "transport/utf16_win32.h"

// Hands the window the command line after the program name, as UTF-8, then pumps this thread's
// messages until WM_QUIT.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  kivo::win32::Win32WindowOptions options;
  options.quitWhenClosed = true;
  int count = 0;
  if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) options.arguments.push_back(kivo::Utf8(arguments[i]));
    LocalFree(arguments);
  }

  kivo::win32::Win32Window window(std::move(options));
  window.Show(showCommand);
  MSG message{};
  // GetMessageW returns 0 on WM_QUIT and -1 on failure, and either ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Accelerators and the main window's Tab and Return handling are tried only while the window
    // is not closed; a message either one consumes is not dispatched again.
    if (!window.closed() &&
        (TranslateAcceleratorW(window.handle(), window.accelerators(), &message) ||
         IsDialogMessageW(window.handle(), &message))) {
      continue;
    }
    // Tab, Return and Escape in the feedback form.
    const kivo::win32::Win32FeedbackForm* form = window.feedbackForm();
    if (form != nullptr && form->visible() && IsDialogMessageW(form->handle(), &message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // After WM_QUIT, wParam holds the code that was passed to PostQuitMessage.
  return static_cast<int>(message.wParam);
}
