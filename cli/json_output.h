// The JSON the commands print with --json, and read back from each run of a batch.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kivo::cli {

// Objects keep their members in the order they were set.
using Json = nlohmann::ordered_json;

// `value` as one line of JSON text with its newline. A string that is not UTF-8 (a
// sensor's serial number may hold any byte) has each bad byte replaced by U+FFFD.
std::string JsonLine(const Json& value);

// The one value `text` holds; nullopt when it is not JSON.
std::optional<Json> ParseJson(const std::string& text);

// The string member `key` of `object`; empty when it is missing or no string.
std::string JsonText(const Json& object, const char* key);

}  // namespace kivo::cli
