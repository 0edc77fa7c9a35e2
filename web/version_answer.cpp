/*
 * Parses the version finder's answer into a version times 100, an address and whether that address
 * is a download. ParseVersionAnswer splits the text at the first "http", and VersionFromText reads
 * what comes before it.
 */
#include "web/version_answer.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace kivo::web {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string TrimRight(std::string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

std::string Trim(std::string text) {
  text = TrimRight(std::move(text));
  std::size_t first = 0;
  while (first < text.size() && IsSpace(text[first])) ++first;
  // Example: " 1.08\t" becomes "1.08".
  return text.substr(first);
}

// The whole text as a value of T, or nothing.
template <typename T>
std::optional<T> WholeNumber(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Partial matches fail: "1.08" read as an integer stops at the dot, so the decimal reading below
  // takes over.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<int32_t> VersionFromText(const std::string& text) {
  // A leading sign is rejected before either reading.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  const std::optional<int64_t> whole = WholeNumber<int64_t>(text);
  // Integers from 10 up are taken as they are ("108" gives 108); smaller integers fall through to
  // the decimal reading ("5" gives 500).
  if (whole && *whole >= 10) {
    if (*whole > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(*whole);
  }
  std::optional<double> number = WholeNumber<double>(text);
  // from_chars can read infinity and NaN, so non-finite values are rejected here.
  if (!number || !std::isfinite(*number) || *number < 0) return std::nullopt;
  if (*number < 100) *number *= 100;
  // Example: "1.08" is 108.0 up to rounding error, and rounds to 108; "150.5" is not multiplied
  // and rounds to 151.
  const double rounded = std::round(*number);
  if (rounded > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(rounded);
}

}  // namespace

VersionAnswer ParseVersionAnswer(const std::string& answer) {
  VersionAnswer parsed;
  const std::size_t at = answer.find("http");
  if (at == std::string::npos) {
    parsed.error = kVersionCheckParseError;
    return parsed;
  }
  parsed.address = TrimRight(answer.substr(at, kMaxVersionAddressChars));
  // One separating character stands between the version and the address.
  const std::string versionText = Trim(answer.substr(0, at == 0 ? 0 : at - 1));
  const std::optional<int32_t> version = VersionFromText(versionText);
  if (!version) {
    parsed.error = kVersionCheckParseError;
    return parsed;
  }
  parsed.version = *version;
  // The extension may appear anywhere in the address, not only at its end.
  parsed.download = parsed.address.find(".exe") != std::string::npos;
  return parsed;
}

}  // namespace kivo::web
