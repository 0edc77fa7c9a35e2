// Messages of the newer-version check. `title` is the product title, the target's
// name followed by " Firmware Updater".
#pragma once

#include <cstdint>
#include <string>

namespace kivo::web {

inline constexpr char kVersionCheckErrorTitle[] = "Version Check Error";
inline constexpr char kNewVersionTitle[] = "New Version Available";
inline constexpr char kBrowserLaunchErrorTitle[] = "Web Browser Launch Error";
inline constexpr char kVersionFinderTitle[] = "Version Finder";

// -1001 (with the request's error message when there is one) and -1002.
std::string VersionCheckErrorMessage(int32_t error, const std::string& errorMessage);
// The question before opening the address: a download when `download`, else a page.
std::string NewVersionQuestion(const std::string& title, const std::string& address, bool download);
std::string BrowserLaunchErrorMessage(const std::string& title, const std::string& address);
std::string LatestVersionMessage(const std::string& title);
std::string NewerThanWebMessage(const std::string& title);

}  // namespace kivo::web
