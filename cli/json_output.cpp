/*
 * Thin wrappers over nlohmann::ordered_json: one-line printing, parsing without exceptions and
 * reading a string member.
 */
#include "cli/json_output.h"

namespace kivo::cli {

std::string JsonLine(const Json& value) {
  // An indent of -1 keeps the text on one line; replace substitutes bad UTF-8 instead of throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<Json> ParseJson(const std::string& text) {
  // With exceptions off, text that is not JSON yields a discarded value.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string JsonText(const Json& object, const char* key) {
  if (!object.is_object()) return std::string();
  const auto member = object.find(key);
  return member != object.end() && member->is_string() ? member->get<std::string>()
                                                       : std::string();
}

}  // namespace kivo::cli
