// Hexadecimal digits as image text, TI-Text and loader frames write them.
#pragma once

#include <cstdint>
#include <string>

namespace kivo {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// 0..15 for a hexadecimal digit of either case, -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr bool IsUpperHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// The `digits` lowest hexadecimal digits of `value`, upper case, most significant first.
inline void AppendUpperHex(std::string& out, uint32_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) out.push_back(kUpperHexDigits[(value >> (4 * i)) & 0xF]);
}

}  // namespace kivo
