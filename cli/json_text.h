// Minimal JSON text output for the command line's --json reports.
#pragma once

#include <string>

namespace kivo::cli {

// The text as a JSON string literal, quotes included.
std::string JsonString(const std::string& text);

}  // namespace kivo::cli
