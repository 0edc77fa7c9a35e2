// Loader frames as the host writes them, for tests that talk to a simulated loader.
#pragma once

#include <cstdio>
#include <string>

namespace kivo::sim {

// Letter, argument, "." and the sum of those modulo 65535, then "\r".
inline std::string Frame(char letter, const std::string& argument) {
  unsigned sum = static_cast<unsigned char>(letter) + '.';
  for (char c : argument) sum += static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%04X\r", sum % 0xFFFF);
  return std::string(1, letter) + argument + tail;
}

}  // namespace kivo::sim
