// The version-finder file on the maker's web service: the latest version (1.08 or
// 108), one separating character, then the address of the download or of the
// page about it, which starts with "http".
#pragma once

#include <cstdint>
#include <string>

namespace kivo::web {

// Results of the newer-version check.
inline constexpr int32_t kVersionCheckConnectError = -1001;  // the request failed
inline constexpr int32_t kVersionCheckParseError = -1002;    // the answer was not understood

// The address is cut to this many characters.
inline constexpr std::size_t kMaxVersionAddressChars = 999;

struct VersionAnswer {
  int32_t error = 0;      // 0, or kVersionCheckParseError
  int32_t version = 0;    // version times 100
  std::string address;    // trailing white space removed
  bool download = false;  // the address names a program (".exe")
};

// Reads an answer. Without "http" in it, or with a version that is not a
// non-negative number, the error is kVersionCheckParseError. An integer of 10 or
// more is the version itself (108); anything else is read as a decimal number and
// one below 100 is multiplied by 100 (1.08 gives 108, 5 gives 500).
VersionAnswer ParseVersionAnswer(const std::string& answer);

}  // namespace kivo::web
