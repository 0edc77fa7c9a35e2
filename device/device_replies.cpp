/*
 * Parses the device's text replies: the version line of "get -ver", a battery percentage and the
 * labelled fields of "show". ReadDecimal is the shared number reader. ScanVersionNumber builds the
 * firmware code major * 100 + minor * 10 + patch on top of it, and both the version and show
 * parsers use it. Each parser resets its output first and reports unreadable parts through return
 * values, flags or error bits rather than stopping.
 */
#include "device/device_replies.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace kivo {
namespace {

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

const char* SkipSpace(const char* text) {
  while (IsSpace(*text)) ++text;
  return text;
}

const char* SkipCarriageReturns(const char* text) {
  while (*text == '\r') ++text;
  return text;
}

// The text `offset` characters after the start of `label` in `reply`; null when the
// label is missing, empty when the reply ends before the offset.
const char* ValueAfter(const char* reply, const char* label, std::size_t offset) {
  const char* found = std::strstr(reply, label);
  if (found == nullptr) return nullptr;
  // Each offset is the label length plus one, so one character after the label is skipped: "ID:"
  // is 3 characters with offset 4.
  if (std::strlen(found) < offset) return "";
  return found + offset;
}

// Copies the word at `text` (white space skipped) into `dest`, at most `chars`
// characters, as sscanf's "%<chars>s" does. False when there is no word.
bool ReadWord(const char* text, char* dest, std::size_t chars) {
  text = SkipSpace(text);
  std::size_t n = 0;
  // At most chars characters are copied, so dest needs chars + 1 bytes; the rest of a longer word
  // is dropped.
  while (n < chars && text[n] != '\0' && !IsSpace(text[n])) {
    dest[n] = text[n];
    ++n;
  }
  if (n == 0) return false;
  dest[n] = '\0';
  return true;
}

bool ReadInt32(const char* text, int32_t* value) {
  int64_t v = 0;
  if (!ReadDecimal(text, INT32_MIN, INT32_MAX, &v)) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

bool ReadDecimal(const char* text, int64_t min, int64_t max, int64_t* value, const char** end) {
  const char* p = SkipSpace(text);
  bool negative = false;
  // A sign must be followed by a digit, or the read fails.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!IsDigit(*p)) return false;
  // Digits beyond what the range allows are still consumed; the value is then refused.
  constexpr uint64_t kCeiling = 1ull << 62;
  uint64_t magnitude = 0;
  for (; IsDigit(*p); ++p) {
    // Once the magnitude reaches 2^62, later digits are consumed without being added, so the
    // 64-bit value never overflows.
    if (magnitude < kCeiling) magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (end != nullptr) *end = p;
  if (magnitude >= kCeiling) return false;
  const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  // Example: "-5" with a minimum of 0 is refused, as a negative reset count is.
  if (v < min || v > max) return false;
  *value = v;
  return true;
}

int ScanVersionNumber(const char* text, int32_t* version) {
  const char* p = SkipSpace(text);
  // A sign without a digit after it gives 0 (nothing to read); a number ReadDecimal refuses gives
  // -1.
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!IsDigit(*digits)) return 0;
  // A number sscanf would read but no major version can be (negative, too large).
  int64_t major = 0;
  if (!ReadDecimal(p, 0, kMaxMajorVersion, &major, &p)) return -1;
  // The return counts the parts found: 1 for a major only, with *version left unchanged, 2 with a
  // minor, 3 with a patch digit.
  if (*p != '.') return 1;
  p = SkipSpace(p + 1);
  if (!IsDigit(*p)) return 1;
  // Minor and patch are single digits, and spaces before each are allowed. Example: "2.3 4" gives
  // 234 and returns 3, "2.31" gives 231, and "2.3" gives 230 and returns 2.
  const int minor = *p++ - '0';
  p = SkipSpace(p);
  const int patch = IsDigit(*p) ? *p - '0' : 0;
  *version = static_cast<int32_t>(major) * 100 + minor * 10 + patch;
  return IsDigit(*p) ? 3 : 2;
}

VersionLine ParseVersionReply(const char* reply, VersionReply* out) {
  *out = VersionReply{};
  const char* text = SkipCarriageReturns(reply);
  const char* end = std::strchr(text, '\r');
  // Without a carriage return the version line is not complete yet.
  if (end == nullptr) return VersionLine::kIncomplete;

  std::size_t length = static_cast<std::size_t>(end - text);
  // The text is cut to kDeviceVersionTextChars, and versionText needs one byte more.
  if (length > kDeviceVersionTextChars) length = kDeviceVersionTextChars;
  std::memcpy(out->versionText, text, length);
  out->versionText[length] = '\0';

  // The word and the number as "%26s %d.%1d%1d" would read them.
  int consumed = 0;
  // %n records where the word ends, so the number is read from the rest of the line.
  if (std::sscanf(out->versionText, "%26s%n", out->word, &consumed) != 1) {
    return VersionLine::kUnreadable;
  }
  if (ScanVersionNumber(out->versionText + consumed, &out->firmwareVersion) < 2) {
    out->firmwareVersion = 0;
    return VersionLine::kUnreadable;
  }
  // The word is upper-cased only after the version number has been accepted.
  for (char* c = out->word; *c != '\0'; ++c) {
    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return VersionLine::kIdentified;
}

bool ParseBatteryReply(const char* reply, int32_t* percent) {
  // Leading white space and a sign are accepted; text after the number is ignored.
  return ReadInt32(reply, percent);
}

void ParseShowReply(const char* reply, ShowReply* out) {
  *out = ShowReply{};
  if (const char* value = ValueAfter(reply, "ID:", 4)) {
    out->hasName = ReadWord(value, out->name, kDeviceNameChars);
    // Each field adds its own bit to errors: name 1, version 2, radio 4, wake 8, resets 16. A
    // missing label adds nothing.
    if (!out->hasName) out->errors += 1;
  }
  if (const char* value = ValueAfter(reply, "Version:", 9)) {
    out->hasVersion = ReadWord(value, out->versionText, kDeviceVersionTextChars) &&
                      ScanVersionNumber(out->versionText, &out->firmwareVersion) >= 2;
    if (!out->hasVersion) {
      out->firmwareVersion = 0;
      out->errors += 2;
    } else if (out->firmwareVersion < kOldestShowVersion) {
      out->tooOld = true;
      return;
    }
  }
  if (const char* value = ValueAfter(reply, "Radio:", 7)) {
    out->hasRadioMode = ReadInt32(value, &out->radioMode);
    if (!out->hasRadioMode) out->errors += 4;
  }
  if (const char* value = ValueAfter(reply, "Wake:", 6)) {
    out->hasWakeInterval = ReadInt32(value, &out->wakeInterval);
    if (!out->hasWakeInterval) out->errors += 8;
  }
  if (const char* value = ValueAfter(reply, "Resets:", 8)) {
    int64_t resets = 0;
    // Bounded to the unsigned 32-bit range, 0 to UINT32_MAX, before the narrowing below.
    out->hasResets = ReadDecimal(value, 0, UINT32_MAX, &resets);
    out->resets = static_cast<uint32_t>(resets);
    if (!out->hasResets) out->errors += 16;
  }
}

}  // namespace kivo
