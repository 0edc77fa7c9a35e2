// The loader's command frame: letter, argument, "." and a four-digit checksum,
// closed by a carriage return.
#pragma once

#include <cstdint>

namespace kivo {

// Characters a frame adds to its argument: letter, ".", four digits, carriage return.
constexpr int kBSLFrameOverhead = 7;

// The checksum over the letter, the argument characters and the ".", taken
// modulo 65535 (the loader's arithmetic, so a sum of 65535 gives 0).
uint32_t BSLChecksum(char letter, const char* argument, int length);

// Writes the frame into `out` (no NUL is counted; one is added when it fits).
// Returns the frame's length, or -11 when it would not fit `capacity` bytes.
int BuildBSLFrame(char letter, const char* argument, int length, char* out, int capacity);

}  // namespace kivo
