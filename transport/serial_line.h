// What each platform's serial driver (serial_port_posix.cpp, serial_port_win32.cpp)
// gives the shared part of the driver (serial_port.cpp): one read that waits a
// little, one write with its time limit, and the purge of the receive queue. The
// open, close and rate change (DSOpen, DSClose, DSHostBaud) live beside them.
#pragma once

#include <cstdint>

#include "transport/kivo_log.h"
#include "transport/serial_port.h"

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

// One line of the driver's log, when the port has a log.
template <typename... Args>
void SerialLog(const SerialPort& port, uint32_t level, const char* tag, const char* format,
               Args... args) {
  if (port.log == nullptr) return;
  if constexpr (sizeof...(Args) == 0) {
    port.log->Print(level, tag, "%s", format);
  } else {
    port.log->Print(level, tag, format, args...);
  }
}

// The end of every platform's successful DSOpen: the read buffer (the caller's, or
// one of the port's own) emptied and the success line logged. 1, or -60 when
// memory ran out.
int FinishOpen(SerialPort& port, const char* tag, uint32_t baud);

}  // namespace kivo
