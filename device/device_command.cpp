/*
 * Runs one text-command transaction with a device over the context's port: flush, write, wait for
 * the terminator, read into the context's shared response buffer, then judge the reply. Each
 * attempt overwrites context.response, so only the last attempt's reply survives, and that is what
 * the caller gets a copy of. Retries are bounded by context.tries. Write, wait and read errors and
 * echoes stop the loop; silence and refusals try again.
 */
#include "device/device_command.h"

#include <algorithm>
#include <cstring>

#include "device/device_log.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kEmptyAttemptPauseMs = 50;
// Compared only at the start of the reply, not anywhere inside it.
constexpr char kEmptyAnswer[] = "\r\r>";

// Any '?' anywhere in the reply is enough for the reply to count as refused.
bool IsRefusal(const char* reply) {
  return std::strstr(reply, "ERROR") != nullptr || std::strchr(reply, '?') != nullptr ||
         std::strstr(reply, "Unsupported") != nullptr;
}

void EmptyCallerReply(char* reply, uint32_t* capacity) {
  if (reply != nullptr) reply[0] = '\0';
  if (capacity != nullptr) *capacity = 0;
}

}  // namespace

int DeviceCommand(KivoSerial& context, const char* command, char terminator, uint32_t timeoutMs,
                  char* reply, uint32_t* capacity, int32_t* elapsedMs) {
  const uint32_t start = MsClock();
  if (elapsedMs != nullptr) *elapsedMs = 0;
  if (command == nullptr) {
    // On every failure the caller's buffer and length are emptied, so stale text never looks like
    // an answer.
    EmptyCallerReply(reply, capacity);
    return -10;
  }
  if (!context.response) {
    EmptyCallerReply(reply, capacity);
    return -60;
  }
  char* response = context.response.get();
  const int commandLength = static_cast<int>(std::strlen(command));
  int result = 1;
  int received = 0;
  uint32_t emptyAttempts = 0;

  for (uint32_t attempt = 0; attempt < context.tries; ++attempt) {
    DSFlush(context.port, 1);
    // Emptied before each attempt so that a failed attempt leaves no text from an earlier one.
    response[0] = '\0';

    int written = 0;
    int code = DSWrite(context.port, command, commandLength, &written);
    if (code < 0) {
      DeviceLog(context, kLogVerbose, "DeviceCommand got unexpected response (%d) from DCommWrite",
                code);
      result = code;
      break;
    }
    // A time-out is no failure: what did arrive is read and judged.
    code = DSWait(context.port, timeoutMs + context.options.extraTimeoutMs, terminator);
    if (code < 0) {
      DeviceLog(context, kLogVerbose, "DeviceCommand got unexpected response (%d) from DCommWait",
                code);
      result = code;
      break;
    }
    received = 0;
    code = DSRead(context.port, response, kResponseChars, &received);
    if (code < 0) {
      DeviceLog(context, kLogVerbose, "DeviceCommand got unexpected response (%d) from DCommRead",
                code);
      result = code;
      break;
    }
    // The read's return value, not the out-parameter, is taken as the byte count.
    received = code;
    if (received == 0) {
      ++emptyAttempts;
      PumpDelay(kEmptyAttemptPauseMs);
      // A silent last attempt turns an earlier refusal's -34 into -22.
      result = -22;
      continue;
    }
    // The min keeps the terminator inside the buffer when more than kResponseChars is reported;
    // the buffer must hold kResponseChars + 1 bytes.
    response[std::min(received, kResponseChars)] = '\0';

    // A reply that repeats the command text would repeat it again on a retry, so the loop stops at
    // once.
    if (commandLength > 0 && std::strstr(response, command) != nullptr) {
      DeviceLog(context, kLogError,
                "DeviceCommand is hearing echoed commands -- device is broken? Relay active?");
      result = -32;
      break;
    }
    if (IsRefusal(response)) {
      result = -34;
      continue;
    }
    result = 1;
    break;
  }

  if (elapsedMs != nullptr) *elapsedMs = static_cast<int32_t>(MsClock() - start);
  // Only when every attempt was silent. Example: with 3 tries and three empty reads the result is
  // -21; a refusal followed by two empty reads gives -22.
  if (emptyAttempts == context.tries) result = -21;
  if (result < 0) {
    EmptyCallerReply(reply, capacity);
    return result;
  }

  if (reply != nullptr && capacity != nullptr && *capacity > 0) {
    // Example: capacity 32 and 40 bytes received copies 31 bytes, writes the NUL at reply[31],
    // sets *capacity to 31 and logs 9 extra bytes.
    const uint32_t copied = std::min<uint32_t>(static_cast<uint32_t>(received), *capacity - 1);
    std::memcpy(reply, response, copied);
    reply[copied] = '\0';
    *capacity = copied;
    if (copied < static_cast<uint32_t>(received)) {
      DeviceLog(context, kLogVerbose, "DeviceCommand got %d more bytes than expected (%s)",
                received - static_cast<int>(copied), command);
    }
  }
  // Checked after the copy, so the caller still gets the "\r\r>" text along with -31.
  if (std::strncmp(response, kEmptyAnswer, sizeof kEmptyAnswer - 1) == 0) {
    DeviceLog(context, kLogVerbose, "DeviceCommand: device returned empty answer");
    return -31;
  }
  // The full received count, which can be larger than the copied length in *capacity.
  return received;
}

}  // namespace kivo
