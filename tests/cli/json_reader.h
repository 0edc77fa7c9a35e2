// Just enough of a JSON reader for the tests: the front end's run summary and the
// simulator's state file, each one object of strings, numbers, booleans and arrays.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo::test {

// A parsed value stores every kind's members side by side, and only those for kind are meaningful.
// Object fields keep document order in a vector, so duplicate keys are all kept and look-ups see
// the first.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> fields;

  // A missing member or index reads as null, so a chain of look-ups never throws.
  const Json& operator[](const std::string& key) const {
    // A linear search where the first field with the name wins.
    for (const auto& [name, value] : fields) {
      if (name == key) return value;
    }
    return Null();
  }
  // An index past the end gives the shared null, not an error.
  const Json& operator[](std::size_t index) const {
    return index < items.size() ? items[index] : Null();
  }
  // Tells a missing key from one present with a null value, which operator[] alone cannot.
  bool Has(const std::string& key) const {
    for (const auto& field : fields) {
      if (field.first == key) return true;
    }
    return false;
  }
  // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. It is 0 for any kind other than kNumber.
  int Int() const { return static_cast<int>(number); }

 private:
  // A function-local static gives one kNull value whose reference stays valid for every caller.
  static const Json& Null() {
    static const Json null;
    return null;
  }
};

namespace json_detail {

// A recursive-descent reader. p_ only moves forward, and any failure returns nullopt up the chain.
// s_ is a view, so the text must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // After the value only white space may remain. "1 2" is refused because p_ stops at the 2.
  std::optional<Json> Document() {
    std::optional<Json> value = Value();
    SkipSpace();
    if (!value || p_ != s_.size()) return std::nullopt;
    return value;
  }

 private:
  void SkipSpace() {
    while (p_ < s_.size() &&
           (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) {
      ++p_;
    }
  }
  // Skips white space before comparing, so a separator may follow spaces.
  bool Take(char c) {
    SkipSpace();
    if (p_ < s_.size() && s_[p_] == c) {
      ++p_;
      return true;
    }
    return false;
  }
  // Skips no space and checks no word boundary. In "trueX" the X is left for the caller, where the
  // next Take or Document's end check refuses it.
  bool Word(std::string_view word) {
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  std::optional<Json> Value() {
    SkipSpace();
    if (p_ >= s_.size()) return std::nullopt;
    Json v;
    const char c = s_[p_];
    if (c == '{') return Object();
    if (c == '[') return Array();
    if (c == '"') {
      v.kind = Json::Kind::kString;
      if (!String(&v.text)) return std::nullopt;
      return v;
    }
    // c was read before Word moved p_, so it still tells true from false.
    if (Word("true") || Word("false")) {
      v.kind = Json::Kind::kBool;
      v.boolean = c == 't';
      return v;
    }
    // v still has its default kind, kNull.
    if (Word("null")) return v;
    // Gathers a run of number characters, then strtod must consume all of it. "1-2" is gathered
    // whole, but strtod stops at the minus sign, so the value is refused.
    const std::size_t start = p_;
    while (p_ < s_.size() &&
           std::string_view("+-.0123456789eE").find(s_[p_]) != std::string_view::npos) {
      ++p_;
    }
    if (p_ == start) return std::nullopt;
    const std::string digits(s_.substr(start, p_ - start));
    char* end = nullptr;
    v.kind = Json::Kind::kNumber;
    v.number = std::strtod(digits.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return v;
  }

  std::optional<Json> Object() {
    Json v;
    v.kind = Json::Kind::kObject;
    ++p_;
    if (Take('}')) return v;
    do {
      // Take(',') skipped space only before the comma, so the space before the next key is skipped
      // here.
      SkipSpace();
      std::string name;
      if (!String(&name) || !Take(':')) return std::nullopt;
      std::optional<Json> member = Value();
      if (!member) return std::nullopt;
      v.fields.emplace_back(std::move(name), std::move(*member));
    } while (Take(','));
    // A trailing comma, as in {"a":1,}, fails, because String then sees } instead of a quote.
    if (!Take('}')) return std::nullopt;
    return v;
  }

  std::optional<Json> Array() {
    Json v;
    v.kind = Json::Kind::kArray;
    ++p_;
    if (Take(']')) return v;
    do {
      std::optional<Json> item = Value();
      if (!item) return std::nullopt;
      v.items.push_back(std::move(*item));
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return v;
  }

  // On success p_ is just past the closing quote. Characters other than backslash are copied
  // unchanged.
  bool String(std::string* out) {
    if (p_ >= s_.size() || s_[p_] != '"') return false;
    ++p_;
    while (p_ < s_.size()) {
      const char c = s_[p_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (p_ >= s_.size()) return false;
      const char e = s_[p_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          *out += e;
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          if (p_ + 4 > s_.size()) return false;
          const std::string hex(s_.substr(p_, 4));
          char* end = nullptr;
          const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
          if (*end != '\0') return false;
          p_ += 4;
          // The texts under test are plain ASCII; wider characters are kept as UTF-8.
          if (code < 0x80) {
            *out += static_cast<char>(code);
          } else if (code < 0x800) {
            *out += static_cast<char>(0xC0 | (code >> 6));
            *out += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            *out += static_cast<char>(0xE0 | (code >> 12));
            *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

}  // namespace json_detail

// Exactly one JSON value, with nothing but white space around it; nullopt otherwise.
inline std::optional<Json> ParseJson(std::string_view text) {
  // Each call uses a fresh Reader, so no position carries over between documents.
  return json_detail::Reader(text).Document();
}

}  // namespace kivo::test
