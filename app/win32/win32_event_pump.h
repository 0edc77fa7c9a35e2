// Window messages dispatched inside the engines' waits, so the window repaints and
// the close guard works during a run.
#pragma once

namespace kivo::win32 {

// Dispatches every message waiting in this thread's queue, without waiting.
void DispatchPendingMessages();
// Makes PumpDelay wait for messages and dispatch them (see transport/timing.h).
void InstallWin32EventPump();

}  // namespace kivo::win32
