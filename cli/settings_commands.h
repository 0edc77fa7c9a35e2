// The technician's commands around saved sensor settings:
//   kivobsl-cli settings list [--data-dir DIR] [--json]
//   kivobsl-cli settings read --port PORT [--data-dir DIR] [--json]
//   kivobsl-cli restore --port PORT --from FILE [--yes | --no] [--data-dir DIR] [--json]
#pragma once

#include <string>

#include "cli/cli_options.h"

namespace kivo::cli {

// Each returns the process's exit status (0 done, 1 failed, 3 not verified, 4 cancelled).
int RunSettingsList(const CliOptions& options, const std::string& dataFolder);
int RunSettingsRead(const CliOptions& options, const std::string& dataFolder);
int RunRestore(const CliOptions& options, const std::string& dataFolder);

}  // namespace kivo::cli
