// One SDI-12 command through the communication device's pass-through, with the
// break prefix on every other attempt and the "?!" probe after silence.
#include <cstring>

#include "sdi12/kivo_sdi12.h"
#include "sdi12/sdi_internal.h"
#include "transport/kivo_log.h"
#include "transport/serial_port.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// Pause after the break prefix and before the flush, so that whatever arrives in the meantime is
// thrown away instead of being taken as the command's reply.
constexpr uint32_t kBreakSettleMs = 175;
constexpr uint32_t kProbeBreakMs = 30;
constexpr uint32_t kProbeWaitMs = 500;
// One byte of the reply buffer is kept for the terminator, so a read takes at most kSdiReplyBytes
// - 1 characters.
constexpr int kReplyChars = static_cast<int>(kSdiReplyBytes) - 1;

int WriteText(KivoSDI12& sdi, const char* text) {
  int written = 0;
  return DSWrite(sdi.port, text, static_cast<int>(std::strlen(text)), &written);
}

// Reads what arrived into `reply` and terminates it; returns DSRead's result.
int ReadReply(KivoSDI12& sdi) {
  int count = 0;
  const int result = DSRead(sdi.port, sdi.reply, kReplyChars, &count);
  // DSRead's non-negative result is taken as the number of bytes read, and the terminator goes
  // right after them.
  if (result >= 0) sdi.reply[result] = '\0';
  return result;
}

}  // namespace

KivoSDI12::KivoSDI12(KivoLog* log, SerialPort& port) : log(log), port(port) {}

// Each attempt writes the command, waits up to sdi.timeoutMs for a carriage return, then reads.
// Any reply ends the loop with result 1. A negative code from the write, the wait or the read ends
// it at once. After a silent attempt the bus is probed. If the probe also stays silent, the call
// fails with kSdiNoProbeAnswer; otherwise the next attempt runs. The call returns the last read's
// count or a negative code.
int SDISendCommand(KivoSDI12& sdi, const char* command, char* replyBuffer, uint32_t* replyLength,
                   uint32_t* elapsedMs) {
  const uint32_t start = MsClock();
  int result = 1;
  int lastRead = 0;
  bool breakFirst = true;
  for (uint32_t attempt = 0; attempt < sdi.attempts;) {
    if (breakFirst) {
      WriteText(sdi, "|");
      PumpDelay(kBreakSettleMs);
      DSFlush(sdi.port, 1);
      sdi.reply[0] = '\0';
    }
    int r = WriteText(sdi, command);
    if (r < 0) {
      sdi::Log(sdi, "SDISendCommand got unexpected response (%d) from DCommWrite", r);
      result = r;
      break;
    }
    sdi::Log(sdi, "SDISendCommand sent \"%s\"", command);
    r = DSWait(sdi.port, sdi.timeoutMs, '\r');
    if (r < 0) {
      sdi::Log(sdi, "SDISendCommand got unexpected response (%d) from DCommWait", r);
      result = r;
      break;
    }
    r = ReadReply(sdi);
    if (r < 0) {
      sdi::Log(sdi, "SDISendCommand got unexpected response (%d) from DCommRead", r);
      result = r;
      break;
    }
    lastRead = r;
    if (r > 0) {
      sdi::Log(sdi, "SDISendCommand received \"%s\"", sdi.reply);
      result = 1;
      break;
    }

    // Silence: is anybody on the bus at all?
    if (attempt == 1) result = kSdiUnanswered;
    // The probe is three short breaks, a flush, then "?!". Only the read decides the outcome;
    // DSWait's result is ignored.
    for (int i = 0; i < 3; ++i) {
      WriteText(sdi, "|");
      PumpDelay(kProbeBreakMs);
    }
    DSFlush(sdi.port, 1);
    sdi.reply[0] = '\0';
    WriteText(sdi, "?!");
    DSWait(sdi.port, kProbeWaitMs, '\r');
    r = ReadReply(sdi);
    if (r <= 0) {
      sdi.reply[0] = '\0';
      result = kSdiNoProbeAnswer;
      break;
    }
    // When the attempts run out, lastRead and sdi.reply describe the probe's answer, not the
    // command's.
    lastRead = r;
    // The break prefix alternates: attempts 0, 2 and 4 get it, attempts 1 and 3 do not.
    breakFirst = !breakFirst;
    ++attempt;
  }

  if (elapsedMs != nullptr) *elapsedMs = MsClock() - start;
  if (result < 0) {
    if (replyBuffer != nullptr) replyBuffer[0] = '\0';
    if (replyLength != nullptr) *replyLength = 0;
    return result;
  }
  // replyLength is in/out: capacity on entry, copied length on return. It must be above 0, or the
  // capacity minus one would wrap. For example, capacity 8 and a 12-character reply give 7 copied
  // characters, *replyLength 7, and a log of 5 extra bytes.
  if (replyBuffer != nullptr && replyLength != nullptr && *replyLength > 0) {
    std::size_t n = std::strlen(sdi.reply);
    if (n > *replyLength - 1) n = *replyLength - 1;
    std::memcpy(replyBuffer, sdi.reply, n);
    replyBuffer[n] = '\0';
    *replyLength = static_cast<uint32_t>(n);
    if (static_cast<int>(n) < lastRead) {
      sdi::Log(sdi, "DeviceCommand got %d more bytes than expected (%s)",
               lastRead - static_cast<int>(n), command);
    }
  }
  // This is the count from the last read, which can exceed what was copied into replyBuffer.
  return lastRead;
}

}  // namespace kivo
