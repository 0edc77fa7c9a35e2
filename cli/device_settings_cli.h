// "kivobsl-cli device": reads and writes a data logger's settings headlessly.
#pragma once

#include <string>
#include <vector>

namespace kivo::cli {

// The usage lines of the command.
extern const char* const kDeviceUsage;

// Exit statuses.
constexpr int kDeviceExitDone = 0;    // every setting asked for was read or written
constexpr int kDeviceExitFailed = 1;  // no device, or nothing could be done
constexpr int kDeviceExitUsage = 2;   // bad usage or a bad value: nothing was sent
constexpr int kDeviceExitPartly = 3;  // some settings were done, others failed

// `args` follow the word "device". Prints a table, or one JSON object with --json,
// on standard output; errors go to standard error. Returns an exit status above.
int RunDeviceCommand(const std::vector<std::string>& args);

}  // namespace kivo::cli
