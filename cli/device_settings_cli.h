// "kivobsl-cli device": reads and writes a data logger's settings headlessly.
#pragma once

#include "cli/cli_options.h"

namespace kivo::cli {

// Exit statuses.
constexpr int kDeviceExitDone = 0;    // every setting asked for was read or written
constexpr int kDeviceExitFailed = 1;  // no device, or nothing could be done
constexpr int kDeviceExitUsage = 2;   // bad usage or a bad value: nothing was sent
constexpr int kDeviceExitPartly = 3;  // some settings were done, others failed
constexpr int kDeviceExitCancelled = 4;  // Ctrl-C, SIGTERM or a closed terminal: stopped at
                                         // the next command; what was done is listed

// --port, --get, --all, --set, --json and --log of `options`. Prints a table, or one JSON object with --json,
// on standard output; errors go to standard error. Returns an exit status above.
int RunDeviceCommand(const CliOptions& options);

}  // namespace kivo::cli
