/*
 * Reads JSON text into JsonValue trees and writes them back on one line. Reader walks a
 * string_view with a position p_: Value looks at the next character to choose an object, array,
 * string, literal or number, recursing with a depth count, and Document requires that only white
 * space follows the value. Numbers keep their text, so they are written back as read, and objects
 * keep their member order. JsonText writes strings and keys through JsonString.
 */
#include "cli/json_value.h"

#include <cstdlib>
#include <string_view>

#include "cli/json_text.h"

namespace kivo::cli {
namespace {

// A recursive-descent reader; nesting is bounded so a hostile text cannot exhaust the stack.
class Reader {
 public:
  // The view must outlive the reader; ParseJsonValue keeps its text alive for the whole call.
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<JsonValue> Document() {
    std::optional<JsonValue> value = Value(0);
    Space();
    // Text after the value, as in "1 2", makes the whole document fail.
    if (!value || p_ != s_.size()) return std::nullopt;
    return value;
  }

 private:
  static constexpr int kMaxDepth = 64;

  void Space() {
    while (p_ < s_.size() &&
           (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) {
      ++p_;
    }
  }
  // Take skips white space first; Word does not, so literals match only where Value has already
  // skipped it.
  bool Take(char c) {
    Space();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  std::optional<JsonValue> Value(int depth) {
    // depth counts the enclosing objects and arrays; a value inside more than 64 of them fails
    // rather than recursing further.
    if (depth > kMaxDepth) return std::nullopt;
    Space();
    if (p_ >= s_.size()) return std::nullopt;
    JsonValue v;
    const char c = s_[p_];
    if (c == '{') {
      ++p_;
      v.kind = JsonValue::Kind::kObject;
      if (Take('}')) return v;
      do {
        std::string key;
        Space();
        // A key must be a quoted string followed by a colon; a comma must be followed by another
        // member, so a trailing comma fails. Duplicate keys are all kept.
        if (!String(&key) || !Take(':')) return std::nullopt;
        std::optional<JsonValue> member = Value(depth + 1);
        if (!member) return std::nullopt;
        v.fields.emplace_back(std::move(key), std::move(*member));
      } while (Take(','));
      return Take('}') ? std::optional<JsonValue>(std::move(v)) : std::nullopt;
    }
    if (c == '[') {
      ++p_;
      v.kind = JsonValue::Kind::kArray;
      if (Take(']')) return v;
      do {
        std::optional<JsonValue> item = Value(depth + 1);
        if (!item) return std::nullopt;
        v.items.push_back(std::move(*item));
      } while (Take(','));
      return Take(']') ? std::optional<JsonValue>(std::move(v)) : std::nullopt;
    }
    if (c == '"') {
      v.kind = JsonValue::Kind::kString;
      return String(&v.text) ? std::optional<JsonValue>(std::move(v)) : std::nullopt;
    }
    if (Word("null")) return v;
    if (Word("true") || Word("false")) {
      v.kind = JsonValue::Kind::kBool;
      // After a match p_ is past the word, so four back is the 't' of "true" but the 'a' of
      // "false".
      v.boolean = s_[p_ - 4] == 't';
      return v;
    }
    const std::size_t start = p_;
    // The number's characters are gathered first, then strtod must use up all of them: "12.5e3"
    // passes, "1-2" fails.
    while (p_ < s_.size() &&
           std::string_view("+-0123456789.eE").find(s_[p_]) != std::string_view::npos) {
      ++p_;
    }
    if (p_ == start) return std::nullopt;
    v.kind = JsonValue::Kind::kNumber;
    v.text = std::string(s_.substr(start, p_ - start));
    char* end = nullptr;
    std::strtod(v.text.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return v;
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void Utf8(unsigned code, std::string* out) {
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  bool String(std::string* out) {
    if (p_ >= s_.size() || s_[p_] != '"') return false;
    ++p_;
    while (p_ < s_.size()) {
      const char c = s_[p_++];
      if (c == '"') return true;
      // Every byte other than a backslash, control characters included, is copied as it stands.
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (p_ >= s_.size()) return false;
      const char e = s_[p_++];
      switch (e) {
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'u': {
          if (p_ + 4 > s_.size()) return false;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = Hex(s_[p_++]);
            if (h < 0) return false;
            code = code * 16 + static_cast<unsigned>(h);
          }
          Utf8(code, out);
          break;
        }
        default:
          // Any other escaped character is kept as itself.
          out->push_back(e);  // '"', '\\', '/'
      }
    }
    // Reaching the end without a closing quote fails.
    return false;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

const JsonValue& NullValue() {
  // One shared null for operator[] to return, so lookups can be chained without checks.
  static const JsonValue null;
  return null;
}

}  // namespace

JsonValue JsonValue::String(std::string text) {
  JsonValue v;
  v.kind = Kind::kString;
  v.text = std::move(text);
  return v;
}

JsonValue JsonValue::Number(long long number) {
  JsonValue v;
  v.kind = Kind::kNumber;
  v.text = std::to_string(number);
  return v;
}

const JsonValue& JsonValue::operator[](const std::string& key) const {
  for (const auto& [name, value] : fields) {
    // A linear search in which the first member with the key wins; a value that is not an object
    // has no fields and so yields null.
    if (name == key) return value;
  }
  return NullValue();
}

void JsonValue::Put(const std::string& key, JsonValue value) {
  kind = Kind::kObject;
  for (auto& [name, member] : fields) {
    if (name == key) {
      member = std::move(value);
      return;
    }
  }
  // A new key goes in front, so members added by Put come out in the reverse order of adding.
  fields.emplace(fields.begin(), key, std::move(value));
}

long long JsonValue::Int(long long otherwise) const {
  if (kind != Kind::kNumber) return otherwise;
  // Only numbers convert, through strtod and then truncation toward zero: "2.9" gives 2 and "1e3"
  // gives 1000.
  return static_cast<long long>(std::strtod(text.c_str(), nullptr));
}

std::optional<JsonValue> ParseJsonValue(const std::string& text) {
  return Reader(text).Document();
}

std::string JsonText(const JsonValue& value) {
  switch (value.kind) {
    case JsonValue::Kind::kNull:
      return "null";
    case JsonValue::Kind::kBool:
      return value.boolean ? "true" : "false";
    case JsonValue::Kind::kNumber:
      // A number is written back in the text it was read or made with.
      return value.text;
    case JsonValue::Kind::kString:
      return JsonString(value.text);
    case JsonValue::Kind::kArray: {
      std::string out = "[";
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        // Items and members are separated by ", ", and each key from its value by ": ".
        out += (i == 0 ? "" : ", ") + JsonText(value.items[i]);
      }
      return out + "]";
    }
    case JsonValue::Kind::kObject: {
      std::string out = "{";
      for (std::size_t i = 0; i < value.fields.size(); ++i) {
        out += (i == 0 ? "" : ", ") + JsonString(value.fields[i].first) + ": " +
               JsonText(value.fields[i].second);
      }
      return out + "}";
    }
  }
  return "null";
}

}  // namespace kivo::cli
