// What each platform's serial driver (serial_port_posix.cpp, serial_port_win32.cpp)
// gives the shared part of the driver (serial_port.cpp): one read that waits a
// little, one write with its time limit, and the purge of the receive queue. The
// open, close and rate change (DSOpen, DSClose, DSHostBaud) live beside them.
#pragma once

#include <cstdint>

namespace kivo {

// An empty read lasts this long when nothing comes.
constexpr int kEmptyReadMs = 100;

// Waits up to `waitMs` (0 to kEmptyReadMs) for input on the open port `handle` and
// reads what is queued, at most `maxLength` (more than 0) bytes. Returns the byte
// count, 0 when nothing came, or minus a system error code; a line whose other end
// has gone (hang-up, unplugged adapter) gives an error.
int LineRead(int handle, char* dest, int maxLength, int waitMs);

struct LineWriteResult {
  int done = 0;           // bytes the line took
  bool timedOut = false;  // the line stopped taking bytes within the limit
  int error = 0;          // the system error code of a failed write, else 0
};
// Writes `count` bytes, giving up when the line has not taken them all within `limitMs`.
LineWriteResult LineWrite(int handle, const char* data, int count, uint64_t limitMs);

// Discards what the driver has received and nobody has read.
void LineDiscardInput(int handle);

}  // namespace kivo
