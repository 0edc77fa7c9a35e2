// JSON as the tests read it: the front end's --json output and the simulator's state
// file, through nlohmann-json. Members are read with at(), which fails the test with
// the member's name instead of reading past a missing one.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kivo::test {

using Json = nlohmann::json;

// The one value `text` holds; nullopt when it is not JSON.
inline std::optional<Json> ParseJson(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace kivo::test
