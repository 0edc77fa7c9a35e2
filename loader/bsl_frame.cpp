/*
 * Builds the loader's command frames: the letter, the argument, then ".", the checksum as four
 * upper-case hex digits and a carriage return.
 */
#include "loader/bsl_frame.h"

#include <cstdio>
#include <cstring>

namespace kivo {

uint32_t BSLChecksum(char letter, const char* argument, int length) {
  // A lone 'g' sums 103 + 46 = 149, so its frame is "g.0095" plus the carriage return, seven
  // characters.
  uint32_t sum = static_cast<unsigned char>(letter) + static_cast<unsigned char>('.');
  for (int i = 0; i < length; ++i) sum += static_cast<unsigned char>(argument[i]);
  // Modulo 0xFFFF keeps the sum below 0x10000, so four digits always suffice.
  return sum % 0xFFFF;
}

int BuildBSLFrame(char letter, const char* argument, int length, char* out, int capacity) {
  if (length < 0 || length + kBSLFrameOverhead > capacity) return -11;
  out[0] = letter;
  if (length > 0) std::memcpy(out + 1, argument, static_cast<std::size_t>(length));
  // snprintf needs room for its NUL; the frame itself does not.
  char tail[kBSLFrameOverhead];
  std::snprintf(tail, sizeof tail, "%c%04X\r", '.',
                static_cast<unsigned>(BSLChecksum(letter, argument, length)));
  std::memcpy(out + 1 + length, tail, kBSLFrameOverhead - 1);
  const int frameLength = length + kBSLFrameOverhead;
  if (frameLength < capacity) out[frameLength] = '\0';
  return frameLength;
}

}  // namespace kivo
