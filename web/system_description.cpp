/*
 * Turns a Windows version or a Unix system description into the one-line text of a feedback post.
 * WindowsName picks a family name from the platform and version numbers, and DescribeWindows
 * appends the service pack, version and build to it.
 */
#include "web/system_description.h"

namespace kivo::web {
namespace {

// Each name ends in a space, so that the service pack follows it directly in DescribeWindows.
std::string WindowsName(const WindowsVersion& v) {
  if (v.platform == WindowsPlatform::kWin9x) {
    if (v.major == 4 && v.minor == 0) return "Windows 95 ";
    if (v.major == 4 && v.minor == 10) return "Windows 98 ";
    if (v.major == 4 && v.minor == 90) return "Windows ME ";
    return "Unknown Win32 ";
  }
  if (v.platform == WindowsPlatform::kNT) {
    // NT 4.0 and older are named by their numbers, e.g. major 4, minor 0 gives "Windows NT 4.0 ".
    if (v.major <= 4) {
      return "Windows NT " + std::to_string(v.major) + "." + std::to_string(v.minor) + " ";
    }
    if (v.major == 5 && v.minor == 0) return "Windows 2000 ";
    if (v.major == 5 && v.minor == 1) return "Windows XP ";
    if (v.major == 5 && v.minor == 2) return "Windows Server 2003 ";
    // Any minor version of major 6 gets this one name.
    if (v.major == 6) return "Windows Vista ";
    return "Unknown WinNT ";
  }
  return "Unknown Windows Platform ";
}

}  // namespace

std::string DescribeWindows(const WindowsVersion& v) {
  return WindowsName(v) + v.servicePack + " (Version " + std::to_string(v.major) + "." +
         std::to_string(v.minor) + " build " + std::to_string(v.build) + ")";
}

std::string DescribeUnix(const UnixSystem& s) {
  // An empty product name or version is replaced by a placeholder; the kernel and architecture
  // fields are used as they are.
  std::string text = s.productName.empty() ? "Unknown system" : s.productName;
  text += " (Version " + (s.productVersion.empty() ? std::string("unknown") : s.productVersion);
  text += ", kernel " + s.kernelType + " " + s.kernelVersion + ", " + s.architecture + ")";
  return text;
}

}  // namespace kivo::web
