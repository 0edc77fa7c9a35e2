#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "app/win32/win32_event_pump.h"
#include "transport/timing.h"

namespace kivo::win32 {
namespace {

void WaitAndDispatch(uint32_t maxWaitMs, void*) {
  MsgWaitForMultipleObjectsEx(0, nullptr, maxWaitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  DispatchPendingMessages();
}

}  // namespace

void DispatchPendingMessages() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: the program's own loop ends on it once the run is over.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void InstallWin32EventPump() {
  SetPumpHook(&WaitAndDispatch, nullptr);
}

}  // namespace kivo::win32
