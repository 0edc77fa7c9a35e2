// kivobsl-cli check-version: the newer-version check without a window. Asks the
// web service's version finder for the target's latest firmware and prints the
// local and web versions and the address.
#pragma once

#include "cli/cli_options.h"

namespace kivo::cli {

// Exit statuses of check-version.
inline constexpr int kCheckUpToDate = 0;    // the local version is the latest or newer
inline constexpr int kCheckFailed = 1;      // no answer, or an answer not understood
inline constexpr int kCheckUsage = 2;       // bad arguments or web service address
inline constexpr int kCheckNewerOnWeb = 3;  // the web service offers a newer version

// --target, --web-url, --timeout and --json of `options`. Returns the exit status.
int RunCheckVersion(const CliOptions& options);

}  // namespace kivo::cli
