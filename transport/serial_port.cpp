#include "transport/serial_port.h"

#include <cstring>
#include <new>

#include "transport/kivo_log.h"
#include "transport/serial_line.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr const char* kNoPortTag = "KivoSerial";
constexpr int kLongWaitRestMs = 200;  // the rest between reads of a long wait
constexpr uint64_t kWriteMsPerByte = 10;
constexpr uint64_t kWriteConstantMs = 100;

// Waits up to `waitMs` (at most one empty-read period) for input and reads what is
// queued: the byte count, 0 when nothing came, or minus a system error code. Without
// room to read into it only lets the time pass.
int ReadOnce(int handle, char* dest, int maxLength, int waitMs) {
  if (maxLength <= 0) {
    SleepForMs(static_cast<uint32_t>(waitMs));
    return 0;
  }
  return LineRead(handle, dest, maxLength, RealWaitMs(waitMs));
}

// What is left of `limitMs` after `elapsedMs`, as a wait of at most `capMs`.
int RemainingMs(uint64_t limitMs, uint32_t elapsedMs, int capMs) {
  if (elapsedMs >= limitMs) return 0;
  const uint64_t left = limitMs - elapsedMs;
  return left < static_cast<uint64_t>(capMs) ? static_cast<int>(left) : capMs;
}

}  // namespace

int FinishOpen(SerialPort& port, const char* tag, uint32_t baud) {
  if (port.readBuffer == nullptr) {
    port.readBuffer = new (std::nothrow) char[kReadBufferBytes];
    if (port.readBuffer == nullptr) return -60;
    port.ownsBuffer = true;
  } else {
    port.ownsBuffer = false;
  }
  std::memset(port.readBuffer, 0, kReadBufferBytes);
  port.answerReady = false;
  SerialLog(port, kLogVerbose, tag,
            "DSOpen successfully opened and configured comm port at %d baud",
            static_cast<int>(baud));
  return 1;
}

const char* DSTag(const SerialPort& port) {
  return (port.handle != kNoHandle && port.portName[0] != '\0') ? port.portName : kNoPortTag;
}

int DSWrite(SerialPort& port, const void* bytes, int count, int* written) {
  if (written != nullptr) *written = 0;
  if (port.handle == kNoHandle) {
    SerialLog(port, kLogError, kNoPortTag, "DSWrite tried to write to a closed port");
    return -21;
  }
  if (count < 0 || (bytes == nullptr && count > 0)) {
    SerialLog(port, kLogError, DSTag(port), "DSWrite refused to write %d bytes", count);
    return -11;
  }
  const char* data = static_cast<const char*>(bytes);
  const uint32_t start = MsClock();
  const uint64_t limitMs = kWriteMsPerByte * static_cast<uint64_t>(count) + kWriteConstantMs;
  const LineWriteResult result = LineWrite(port.handle, data, count, limitMs);
  const int done = result.done;
  if (written != nullptr) *written = done;
  if (result.timedOut) {
    SerialLog(port, kLogError, DSTag(port),
              "DSWrite timed out: the line took %d of %d bytes in %d ms", done, count,
              static_cast<int>(MsClock() - start));
    return -21;
  }
  if (result.error != 0) {
    SerialLog(port, kLogError, DSTag(port), "DSWrite WriteFile failed (error %d)", result.error);
    return -21;
  }
  SerialLog(port, kLogTraffic, DSTag(port), "DSWrite wrote %d bytes", done);
  return done;
}

int DSWait(SerialPort& port, uint32_t timeoutMs, char terminator) {
  if (port.handle == kNoHandle) {
    SerialLog(port, kLogError, kNoPortTag, "DSWait tried to operate on a closed port");
    return -21;
  }
  if (port.readBuffer == nullptr) return -60;

  // The time-out counts from here whatever arrives: a line that keeps sending
  // without ever sending the terminator ends the wait as surely as a silent one.
  // Once the time is up, one last look without waiting takes what has arrived.
  const uint32_t start = MsClock();
  int filled = 0;  // new text overwrites the read buffer from its start
  int emptyReads = 0;
  uint32_t elapsed = 0;
  for (;;) {
    const bool lastLook = elapsed >= timeoutMs;
    const int waitMs = lastLook ? 0 : RemainingMs(timeoutMs, elapsed, kEmptyReadMs);
    int n = ReadOnce(port.handle, port.readBuffer + filled, kReadBufferBytes - 1 - filled, waitMs);
    if (n < 0) {
      port.readBuffer[filled] = '\0';
      SerialLog(port, kLogError, DSTag(port), "DSWait ReadFile failed (error %d)", -n);
      return -21;
    }
    filled += n;
    port.readBuffer[filled] = '\0';
    if (n > 0 &&
        std::memchr(port.readBuffer, terminator, static_cast<std::size_t>(filled)) != nullptr) {
      port.answerReady = true;
      SerialLog(port, kLogTraffic, DSTag(port), "DSWait found '%c' in %d ms", terminator,
                static_cast<int>(MsClock() - start));
      return static_cast<unsigned char>(terminator);
    }
    if (lastLook) {
      SerialLog(port, kLogTraffic, DSTag(port),
                "DSWait read %d bytes, but never found '%c' in %d ms", filled, terminator,
                static_cast<int>(elapsed));
      return 0;
    }
    elapsed = MsClock() - start;
    // Long waits rest between reads and let the front end run its events, never
    // past the time-out.
    if (n == 0 && ++emptyReads >= 6 && timeoutMs > 400 && elapsed < timeoutMs) {
      PumpDelay(static_cast<uint32_t>(RemainingMs(timeoutMs, elapsed, kLongWaitRestMs)));
      elapsed = MsClock() - start;
    }
  }
}

int DSRead(SerialPort& port, char* dest, int maxLength, int* count) {
  int got = 0;
  if (count != nullptr) *count = 0;
  if (port.readBuffer == nullptr) return -60;
  if (maxLength < 0 || (dest == nullptr && maxLength > 0)) {
    SerialLog(port, kLogError, DSTag(port), "DSRead refused to read %d bytes", maxLength);
    return -11;
  }
  if (port.readBuffer[0] != '\0') {
    int n = static_cast<int>(std::strlen(port.readBuffer));
    if (n > maxLength) {
      n = maxLength;
      port.answerReady = true;
    }
    std::memcpy(dest, port.readBuffer, static_cast<std::size_t>(n));
    got = n;
    port.readBuffer[0] = '\0';  // the part beyond maxLength is dropped
    SerialLog(port, kLogTraffic, DSTag(port), "DSRead read %d bytes from gReadBuffer", n);
  }
  if (count != nullptr) *count = got;
  if (port.answerReady) {
    port.answerReady = false;
    return got;
  }
  if (port.handle == kNoHandle) {
    SerialLog(port, kLogError, kNoPortTag, "DSRead tried to read from a closed port");
    return -21;
  }
  // A destination already full takes nothing more, but the read is still reported.
  int n = got < maxLength ? ReadOnce(port.handle, dest + got, maxLength - got, kEmptyReadMs) : 0;
  if (n < 0) {
    SerialLog(port, kLogError, DSTag(port), "DSRead ReadFile failed (error %d)", -n);
    return -21;
  }
  got += n;
  if (count != nullptr) *count = got;
  SerialLog(port, kLogTraffic, DSTag(port), "DSRead read %d btyes", got);
  return got;
}

int DSFlush(SerialPort& port, int mode) {
  if (mode == 1 && port.handle != kNoHandle) LineDiscardInput(port.handle);
  if (port.readBuffer != nullptr) port.readBuffer[0] = '\0';
  return 0;
}

}  // namespace kivo
