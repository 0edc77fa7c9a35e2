// The serial driver's Windows half: a COM port opened with CreateFile, its line set
// through the device control block, reads and writes bounded by COMMTIMEOUTS.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "transport/kivo_log.h"
#include "transport/serial_line.h"
#include "transport/serial_port.h"
#include "transport/timing.h"
#include "transport/utf16_win32.h"

namespace kivo {
namespace {

constexpr const char* kNoPortTag = "KivoSerial";
constexpr DWORD kQueueBytes = 2048;
constexpr DWORD kWriteMsPerByte = 10;
constexpr DWORD kWriteConstantMs = 100;

// The record keeps the handle as an int: kernel handles are significant in their
// low 32 bits only (which is what lets 32- and 64-bit processes share them), and
// INVALID_HANDLE_VALUE becomes kNoHandle (-1).
HANDLE AsHandle(int handle) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle));
}

int FromHandle(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

// "COM12", "com12" and "\\.\COM12" all name the same port; the device path form
// also reaches COM10 and above.
std::string DevicePath(const char* name) {
  if (std::strncmp(name, "\\\\.\\", 4) == 0) return name;
  return std::string("\\\\.\\") + name;
}

const char* OpenErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such port";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return "the port is in use by another program";
    default:
      return "the system refused to open it";
  }
}

// Read time-outs: return at once with what is queued, else wait up to `waitMs` for
// the first byte. Waiting 0 ms is the plain "return what is there".
COMMTIMEOUTS TimeoutsFor(DWORD waitMs) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = MAXDWORD;
  t.ReadTotalTimeoutMultiplier = waitMs == 0 ? 0 : MAXDWORD;
  t.ReadTotalTimeoutConstant = waitMs;
  t.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
  t.WriteTotalTimeoutConstant = kWriteConstantMs;
  return t;
}

// Clears the error state the driver may hold (it stops all traffic until cleared).
void ClearErrors(HANDLE handle) {
  DWORD errors = 0;
  COMSTAT status{};
  ClearCommError(handle, &errors, &status);
}

}  // namespace

int DSOpen(SerialPort& port, const char* portName, uint32_t baud) {
  if (port.handle != kNoHandle) {
    SerialLog(port, kLogTraffic, kNoPortTag, "DSOpen found port \"%d\" already open", port.handle);
    DSClose(port);
    SleepForMs(100);
  }
  if (portName == nullptr) portName = "";
  std::strncpy(port.portName, portName, kPortNameChars);
  port.portName[kPortNameChars] = '\0';
  if (baud == 0) baud = 9600;
  const std::string path = DevicePath(portName);
  const char* tag = port.portName[0] != '\0' ? port.portName : kNoPortTag;

  // Not shared: a second opener, in this program or another, is refused by the system.
  HANDLE handle = CreateFileW(Utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    SerialLog(port, kLogError, kNoPortTag, "DSOpen failed to open comm port (error %d): %s",
              static_cast<int>(error), OpenErrorText(error));
    // Callers tell a held port (-5) and a missing one (-2) apart; Windows has more
    // than one code for each.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return -5;
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return -2;
    return -static_cast<int>(error);
  }
  port.handle = FromHandle(handle);

  if (!SetupComm(handle, kQueueBytes, kQueueBytes)) {
    SerialLog(port, kLogTraffic, tag, "DSOpen failed to set buffer size on comm port (error %d)",
              static_cast<int>(GetLastError()));
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) {
    const int error = static_cast<int>(GetLastError());
    SerialLog(port, kLogError, tag, "DSOpen failed to retreive DCB on comm port (error %d)", error);
    return -error;
  }
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!SetCommState(handle, &dcb)) {
    const int error = static_cast<int>(GetLastError());
    SerialLog(port, kLogError, tag, "DSOpen failed to apply DCB on comm port (error %d)", error);
    return -error;
  }
  port.baud = baud;

  COMMTIMEOUTS timeouts = TimeoutsFor(kEmptyReadMs);
  if (!SetCommTimeouts(handle, &timeouts)) {
    const int error = static_cast<int>(GetLastError());
    SerialLog(port, kLogError, tag, "DSOpen failed to set timeouts on comm port (error %d)", error);
    return -error;
  }
  if (!EscapeCommFunction(handle, SETDTR)) {
    SerialLog(port, kLogTraffic, tag, "DSOpen could not raise DTR (error %d)",
              static_cast<int>(GetLastError()));
  }
  ClearErrors(handle);
  // Whatever was queued before we opened belongs to nobody.
  PurgeComm(handle, PURGE_RXCLEAR);

  return FinishOpen(port, tag, baud);
}

int DSClose(SerialPort& port) {
  if (port.handle == kNoHandle) return 0;
  HANDLE handle = AsHandle(port.handle);
  EscapeCommFunction(handle, CLRDTR);
  const int error = CloseHandle(handle) ? 0 : static_cast<int>(GetLastError());
  port.handle = kNoHandle;
  if (port.ownsBuffer && port.readBuffer != nullptr) {
    delete[] port.readBuffer;
    port.readBuffer = nullptr;
  }
  port.ownsBuffer = false;
  const char* tag = port.portName[0] ? port.portName : kNoPortTag;
  if (error == 0) {
    SerialLog(port, kLogVerbose, tag, "DSClose closed comm port");
    return 1;
  }
  SerialLog(port, kLogError, tag, "DSClose failed to close comm port (error %d)", error);
  return -error;
}

int DSHostBaud(SerialPort& port, uint32_t baud) {
  if (baud == port.baud) return 0;
  if (port.portName[0] == '\0') return -6;
  HANDLE handle = AsHandle(port.handle);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  int error = 0;
  if (!GetCommState(handle, &dcb)) {
    error = static_cast<int>(GetLastError());
  } else {
    dcb.BaudRate = baud;
    if (!SetCommState(handle, &dcb)) error = static_cast<int>(GetLastError());
  }
  if (error != 0) {
    SerialLog(port, kLogError, DSTag(port),
              "DSHostBaud failed to apply new baud rate \"%d\" (error %d)", static_cast<int>(baud),
              error);
    return -error;
  }
  port.baud = baud;
  return 1;
}

int LineRead(int fd, char* dest, int maxLength, int waitMs) {
  HANDLE handle = AsHandle(fd);
  // What is queued is read at once. Otherwise one byte is awaited with the port's
  // time-outs (which end that read as it arrives), then whatever came with it: some
  // drivers hold a read of more bytes until its time-out even when data is there.
  DWORD errors = 0;
  COMSTAT status{};
  if (!ClearCommError(handle, &errors, &status)) {
    return -static_cast<int>(GetLastError());  // the device itself has gone
  }
  DWORD got = 0;
  if (status.cbInQue > 0) {
    const DWORD take = std::min<DWORD>(status.cbInQue, static_cast<DWORD>(maxLength));
    if (!ReadFile(handle, dest, take, &got, nullptr)) return -static_cast<int>(GetLastError());
    return static_cast<int>(got);
  }
  // The port keeps the time-outs of an empty-read period; a shorter wait (the end
  // of a DSWait) sets its own for this one read.
  const bool ownWait = waitMs != kEmptyReadMs;
  if (ownWait) {
    COMMTIMEOUTS timeouts = TimeoutsFor(static_cast<DWORD>(waitMs));
    if (!SetCommTimeouts(handle, &timeouts)) return -static_cast<int>(GetLastError());
  }
  const BOOL ok = ReadFile(handle, dest, 1, &got, nullptr);
  const DWORD error = ok ? 0 : GetLastError();
  if (ownWait) {
    COMMTIMEOUTS timeouts = TimeoutsFor(kEmptyReadMs);
    SetCommTimeouts(handle, &timeouts);
  }
  if (!ok) return -static_cast<int>(error);
  if (got == 0) {
    // Nothing came: an ordinary time-out, unless the device itself has gone.
    if (!ClearCommError(handle, &errors, &status)) return -static_cast<int>(GetLastError());
    return 0;
  }
  if (maxLength > 1 && ClearCommError(handle, &errors, &status) && status.cbInQue > 0) {
    DWORD more = 0;
    const DWORD take = std::min<DWORD>(status.cbInQue, static_cast<DWORD>(maxLength - 1));
    if (ReadFile(handle, dest + 1, take, &more, nullptr)) got += more;
  }
  return static_cast<int>(got);
}

LineWriteResult LineWrite(int fd, const char* data, int count, uint64_t limitMs) {
  // The port's write time-outs (10 ms a byte plus 100 ms) are the limit itself.
  (void)limitMs;
  LineWriteResult result;
  DWORD wrote = 0;
  if (count > 0 && !WriteFile(AsHandle(fd), data, static_cast<DWORD>(count), &wrote, nullptr)) {
    const DWORD error = GetLastError();
    // Some drivers end a write that ran out of time with an error of its own.
    if (error != ERROR_TIMEOUT && error != ERROR_SEM_TIMEOUT)
      result.error = static_cast<int>(error);
  }
  result.done = static_cast<int>(wrote);
  if (result.error == 0 && result.done < count) result.timedOut = true;
  return result;
}

void LineDiscardInput(int fd) {
  PurgeComm(AsHandle(fd), PURGE_RXCLEAR);
}

}  // namespace kivo
