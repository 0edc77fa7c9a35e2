// The data folder a kivobsl-cli command works in: --data-dir (made when missing) or
// the user's own.
#pragma once

#include <string>

#include "cli/cli_options.h"

namespace kivo::cli {

// Empty, with `error` saying why ("cannot create the data folder D: reason"), when
// --data-dir cannot be made.
std::string ChooseDataFolder(const CliOptions& options, std::string* error);

}  // namespace kivo::cli
