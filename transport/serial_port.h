// Serial port driver: raw 8N1, no flow control, DTR and RTS raised, reads that
// return what is queued or time out after 100 ms, writes that give up after 10 ms
// per byte plus 100 ms. serial_port.cpp holds what both platforms share; termios
// (serial_port_posix.cpp) or the Win32 communications functions
// (serial_port_win32.cpp) do the rest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

class KivoLog;

constexpr int kNoHandle = -1;
constexpr int kPortNameChars = 64;
// The longest device path a port can be opened by (a path of PATH_MAX bytes with its NUL).
constexpr int kPortPathChars = 4095;
constexpr int kReadBufferBytes = 2048;

// The serial port record. The device connection, port discovery and the loader
// engine (which extends it) each hold one; the loader engine may borrow the open
// handle and read buffer of another record.
struct SerialPort {
  KivoLog* log = nullptr;                  // not owned; may be absent
  int handle = kNoHandle;                  // descriptor or Win32 handle, kNoHandle when closed
  uint32_t baud = 0;                       // rate currently applied
  char portName[kPortNameChars + 1] = {};  // as given to DSOpen, cut to fit; also the log tag
  char* readBuffer = nullptr;              // kReadBufferBytes, NUL-terminated text
  bool answerReady = false;
  bool ownsBuffer = false;
};

// POSIX: a name starting with "/" is a device path; any other name is looked up under
// /dev/. Windows: "COM12" and "\\.\COM12" name the same port. The whole name is
// opened, however long; the record keeps its first 64 characters as the log tag.
// Returns 1, -2 when the port does not exist, -5 when another program holds it, minus
// the errno (POSIX; a permission refusal gives -EACCES) or the Windows error code for
// any other failure.
int DSOpen(SerialPort& port, const char* portName, uint32_t baud);
// 1 when closed, 0 when nothing was open, minus the errno on failure.
int DSClose(SerialPort& port);
// Writes all bytes within 10 ms per byte plus 100 ms; returns the count, -21 when a
// write failed or the line stopped taking bytes in that time (`written` then tells
// how many went out), or -11 for a negative count.
int DSWrite(SerialPort& port, const void* bytes, int count, int* written);
// Waits for `terminator`; returns its code, 0 on time-out, -21 (closed port, failed
// read or a line whose other end vanished) or -60 (no read buffer). The wait ends
// within its time-out measured from its start, whatever the line sends; a terminator
// that has arrived by then is still found.
int DSWait(SerialPort& port, uint32_t timeoutMs, char terminator);
// Delivers buffered text (and, unless a complete answer was buffered, one more read
// of the port). Does not NUL-terminate `dest`. Returns the count, -21, -60, or -11
// for a negative maximum (nothing is taken from the buffer).
int DSRead(SerialPort& port, char* dest, int maxLength, int* count);
// 1 when applied, 0 when already the current rate, -6 without a port name, minus the errno.
int DSHostBaud(SerialPort& port, uint32_t baud);
// Mode 1 first discards the driver's receive queue; every mode empties the read buffer.
int DSFlush(SerialPort& port, int mode);

// The log tag of a record: its port name while a port is open, else "KivoSerial".
const char* DSTag(const SerialPort& port);

}  // namespace kivo
