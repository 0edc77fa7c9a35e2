// The "Computer Information" of a feedback post: which system the updater runs on.
#pragma once

#include <string>

namespace kivo::web {

// Windows' platform families as its version query reports them.
enum class WindowsPlatform { kWin9x, kNT, kOther };

struct WindowsVersion {
  WindowsPlatform platform = WindowsPlatform::kNT;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  std::string servicePack;  // "Service Pack 2", or empty
};

// "Windows XP Service Pack 2 (Version 5.1 build 2600)" and the like.
std::string DescribeWindows(const WindowsVersion& version);

struct UnixSystem {
  std::string productName;     // "Debian GNU/Linux 12 (bookworm)"
  std::string productVersion;  // "12"
  std::string kernelType;      // "linux"
  std::string kernelVersion;   // "6.1.0-18-amd64"
  std::string architecture;    // "x86_64"
};

// "Debian GNU/Linux 12 (bookworm) (Version 12, kernel linux 6.1.0-18-amd64, x86_64)".
std::string DescribeUnix(const UnixSystem& system);

// The description of the system this program runs on.
std::string SystemDescription();

}  // namespace kivo::web
