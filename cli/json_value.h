// A JSON value read from text and written back: how a batch takes in the object each
// port's run printed and passes it on inside its own.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivo::cli {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a string's text, or a number as it was written
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> fields;  // in their order

  static JsonValue String(std::string text);
  static JsonValue Number(long long number);

  // The member `key` (null when missing or not an object).
  const JsonValue& operator[](const std::string& key) const;
  // Sets `key` to `value`: in its place when present, else first.
  void Put(const std::string& key, JsonValue value);
  // A number as an integer; `otherwise` when not a number.
  long long Int(long long otherwise = 0) const;
  bool IsNull() const { return kind == Kind::kNull; }
};

// The one value `text` holds (white space around it allowed); nullopt when it is not
// JSON or holds more than one value.
std::optional<JsonValue> ParseJsonValue(const std::string& text);

// The value as JSON text on one line.
std::string JsonText(const JsonValue& value);

}  // namespace kivo::cli
