// The system description on Windows. GetVersionEx answers what the program's
// manifest claims to support, not what runs; ntdll's RtlGetVersion tells the truth.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "transport/utf16_win32.h"
#include "web/system_description.h"

namespace kivo::web {

// Looks up RtlGetVersion at run time in the ntdll module already loaded into the process, rather
// than calling it directly.
std::string SystemDescription() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  OSVERSIONINFOEXW info{};
  // The size must be set before the call so that the function knows which structure it fills.
  info.dwOSVersionInfoSize = sizeof(info);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto rtlGetVersion =
      ntdll == nullptr ? nullptr
                       : reinterpret_cast<RtlGetVersionFunction>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  WindowsVersion version;
  // If the function is missing or returns a nonzero status, the numbers stay 0 and the text reads
  // "Unknown Windows Platform  (Version 0.0 build 0)".
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) {
    version.platform = WindowsPlatform::kOther;
    return DescribeWindows(version);
  }
  version.platform = info.dwPlatformId == VER_PLATFORM_WIN32_NT        ? WindowsPlatform::kNT
                     : info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? WindowsPlatform::kWin9x
                                                                       : WindowsPlatform::kOther;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber;
  // The wide service pack text is converted to UTF-8 by Utf8.
  version.servicePack = Utf8(info.szCSDVersion);
  return DescribeWindows(version);
}

}  // namespace kivo::web
