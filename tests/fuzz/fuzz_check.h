// What the fuzz targets share: turning the fuzzer's bytes into texts, and a check
// that stops the run (a finding) when a parser breaks a promise it makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kivo::fuzz {

inline std::string_view Bytes(const uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The text a NUL-terminated reply buffer would hold: up to the first NUL.
inline std::string CText(std::string_view bytes) {
  return std::string(bytes.substr(0, bytes.find('\0')));
}

#define KIVO_FUZZ_CHECK(condition)                                                       \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

}  // namespace kivo::fuzz
