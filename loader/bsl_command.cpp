// One framed exchange with the sensor's resident loader: build the frame, send
// it, wait for the awaited character, read the answer and classify it.
#include <cstdio>
#include <string>

#include "loader/bsl_answer.h"
#include "loader/bsl_frame.h"
#include "loader/kivo_bsl_host.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr int kMaxTextArgument = 512;
constexpr int kMaxValues = 128;
constexpr int kAnswerBytes = 20;
constexpr uint32_t kAnswerWaitMs = 1000;

// Sends the frame held in the command buffer and reads the answer into `answer`
// (NUL-terminated after the bytes received).
BSLExchange Exchange(KivoBSLHost& host, int frameLength, char awaited, char* answer,
                     uint32_t* elapsedMs) {
  BSLExchange x;
  const uint32_t start = MsClock();
  DSFlush(host, 1);
  int written = 0;
  int result = DSWrite(host, host.commandBuffer.data(), frameLength, &written);
  x.lastSerial = result;
  if (result < 0) {
    if (host.log != nullptr) {
      host.log->Print(kLogError, "KivoBSL",
                      "BSLCommand got unexpected response (%d) from DCommWrite", result);
    }
  } else {
    // A time-out (0) is no error: whatever arrived is read and judged below.
    result = DSWait(host, kAnswerWaitMs, awaited);
    x.lastSerial = result;
    if (result < 0) {
      if (host.log != nullptr) {
        host.log->Print(kLogError, "KivoBSL",
                        "BSLCommand got unexpected response (%d) from DCommWait", result);
      }
    } else {
      int count = 0;
      result = DSRead(host, answer, kAnswerBytes, &count);
      x.lastSerial = result;
      x.received = count;
      if (result < 0 && host.log != nullptr) {
        host.log->Print(kLogError, "KivoBSL",
                        "BSLCommand got unexpected response (%d) from DCommRead", result);
      }
    }
  }
  answer[x.received] = '\0';
  x.provisional = result;
  // Silence is a failure even when every serial call went through; a serial
  // error already in hand is kept so its cause is not lost.
  if (x.received == 0 && x.provisional >= 0) x.provisional = -21;
  if (elapsedMs != nullptr) *elapsedMs = MsClock() - start;
  return x;
}

}  // namespace

int KivoBSLHost::BSLCommand(char letter, const char* argument, int argumentLength, char awaited,
                            char* answer, uint32_t* elapsedMs) {
  if (!connected) return -21;
  if (argumentLength > kMaxTextArgument || argumentLength < 0) return -11;
  if (answer == nullptr) return -10;
  if (argument == nullptr) {
    if (letter != 'g') return -10;
    argumentLength = 0;
  }
  const int frameLength =
      BuildBSLFrame(letter, argument, argumentLength, commandBuffer.data(), kBSLBufferBytes);
  if (frameLength < 0) return frameLength;
  const BSLExchange x = Exchange(*this, frameLength, awaited, answer, elapsedMs);
  return BSLClassifyAnswer(x, answer, false);
}

int KivoBSLHost::BSLCommand(char letter, const uint32_t* values, int valueCount, char awaited,
                            char* answer, uint32_t* elapsedMs, bool twentyBit) {
  if (!connected) return -21;
  if (valueCount > kMaxValues || valueCount < 0) return -11;
  if (answer == nullptr || (values == nullptr && valueCount > 0)) return -10;
  std::string argument;
  char digits[16];
  for (int i = 0; i < valueCount; ++i) {
    std::snprintf(digits, sizeof digits, twentyBit ? "%05X" : "%04X",
                  static_cast<unsigned>(values[i]));
    argument += digits;
  }
  // Too many values for the command buffer: refused before anything is sent.
  const int frameLength = BuildBSLFrame(letter, argument.data(), static_cast<int>(argument.size()),
                                        commandBuffer.data(), kBSLBufferBytes);
  if (frameLength < 0) return frameLength;
  const BSLExchange x = Exchange(*this, frameLength, awaited, answer, elapsedMs);
  return BSLClassifyAnswer(x, answer, true);
}

}  // namespace kivo
