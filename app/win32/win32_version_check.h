// The newer-version check of kivobsl.exe: the request runs on a thread of its own
// (WinHTTP blocks), its answer comes back to the window as a message, and what the
// user is told is decided by the same verdict as in every other window. Nothing is
// shown while an update runs: it waits for the run to end.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <mutex>
#include <thread>

#include "web/version_lookup.h"
#include "web/version_verdict.h"

namespace kivo {
class KivoLog;
}

namespace kivo::win32 {

// Posted to the window when a check's answer is in.
constexpr UINT kVersionCheckedMessage = WM_APP + 1;

class Win32VersionCheck {
 public:
  explicit Win32VersionCheck(HWND window) : window_(window) {}
  ~Win32VersionCheck();
  Win32VersionCheck(const Win32VersionCheck&) = delete;
  Win32VersionCheck& operator=(const Win32VersionCheck&) = delete;

  // Starts a check unless one is under way or the request needs none.
  void Start(const web::VersionCheckRequest& request);
  // On kVersionCheckedMessage: the verdict, and the result logged.
  web::VersionVerdict Finish(KivoLog* log);
  bool Running() const { return running_; }

 private:
  HWND window_;
  bool running_ = false;
  std::thread worker_;
  web::VersionCheckRequest request_;
  web::VersionLookup lookup_;  // written by the worker before it posts
};

}  // namespace kivo::win32
