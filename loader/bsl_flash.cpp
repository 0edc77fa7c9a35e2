// Erasing the sensor's flash, uploading the image text and sending the
// interrupt vectors through the resident loader.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "loader/kivo_bsl_host.h"
#include "loader/memory_map.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kRetryPauseMs = 175;
constexpr uint32_t kVectorSettleMs = 50;
constexpr uint32_t kMainSegmentBytes = 512;
constexpr uint32_t kAboveLoaderArea = kVectorAreaLast + 1;
constexpr uint32_t kBlockChars = 512;  // 256 bytes of image per "W"
constexpr uint32_t kBlockBytes = kBlockChars / 2;
constexpr uint32_t kProgressStepChars = 512;
constexpr uint32_t kProgressStepSegments = 10;
constexpr int kAnswerBytes = 32;  // BSLCommand needs at least 21

// The erase leaves the loader and the vectors above it alone.
bool InLoaderArea(uint32_t address) {
  return address >= kLoaderOwnAreaFirst && address <= kVectorAreaLast;
}

// One attempt series: up to the engine's retries of a command, pausing after each
// one that was not acknowledged. The last result stands. A stop asked for before
// any attempt ends the series with -40 before that frame is sent. `afterPause`,
// when given, runs after each pause and ends the series with its result when that
// is negative.
int Attempts(KivoBSLHost& host, const std::function<int(char* answer, uint32_t* elapsed)>& send,
             const std::function<int()>& afterPause = {}) {
  char answer[kAnswerBytes];
  uint32_t elapsed = 0;
  int result = -22;  // no attempt allowed at all
  for (uint32_t attempt = 1; attempt <= host.retries; ++attempt) {
    if (host.CancelRequested()) return kBSLCancelled;
    result = send(answer, &elapsed);
    if (result > 0) break;
    PumpDelay(kRetryPauseMs);
    if (afterPause) {
      const int resumed = afterPause();
      if (resumed < 0) return resumed;
    }
  }
  return result;
}

int NumericAttempts(KivoBSLHost& host, char letter, const uint32_t* values, int count, char awaited,
                    bool twentyBit) {
  return Attempts(host, [&](char* answer, uint32_t* elapsed) {
    return host.BSLCommand(letter, values, count, awaited, answer, elapsed, twentyBit);
  });
}

// Sends the `pending` characters of the block buffer, which belong at `address`.
// After a refusal the loader's pointer is put back to the block's start, since
// the loader may have taken part of the block.
int SendBlock(KivoBSLHost& host, uint32_t address, int pending, bool twentyBit) {
  return Attempts(
      host,
      [&](char* answer, uint32_t* elapsed) {
        return host.BSLCommand('W', host.blockBuffer.data(), pending, '\r', answer, elapsed);
      },
      [&] {
        // Asked here too, so that a stop between retries ends the upload without an
        // address line of its own in the log.
        if (host.CancelRequested()) return kBSLCancelled;
        const int addressResult = host.BSLSendAddress(address, twentyBit);
        return addressResult < 0 ? addressResult : 0;
      });
}

}  // namespace

int KivoBSLHost::BSLEraseINFO(uint32_t address, uint32_t count, uint32_t step, bool twentyBit) {
  const uint32_t start = MsClock();
  int result = 0;
  for (uint32_t segment = 0; segment < count; ++segment) {
    result = NumericAttempts(*this, 'X', &address, 1, '\r', twentyBit);
    address += step;
    if (result < 0) break;
  }
  const long elapsedMs = static_cast<long>(MsClock() - start);
  if (log != nullptr) {
    if (result < 0) {
      log->Print(kLogError, "KivoBSL", "BSLEraseINFO failed with error %d (%ld ms)", result,
                 elapsedMs);
    } else {
      log->Print(kLogSuccess, "KivoBSL", "BSLEraseINFO successful: %d segments @ %X (%ld ms)",
                 static_cast<int>(count), address, elapsedMs);
    }
  }
  return result;
}

int KivoBSLHost::BSLEraseFlash(uint32_t from, uint32_t to, bool twentyBit) {
  const uint32_t start = MsClock();
  if (InLoaderArea(from)) return -11;
  const uint32_t total = to > from ? (to - from) / kMainSegmentBytes : 0;
  int result = 0;
  uint32_t segments = 0;
  for (uint32_t address = from; address < to;) {
    if (reportProgress) {
      if (segments % kProgressStepSegments == 0 &&
          !Progress(total, (address - from) / kMainSegmentBytes, 1, 'X')) {
        result = kBSLCancelled;
        break;
      }
      ++segments;
    }
    result = NumericAttempts(*this, 'X', &address, 1, '\r', twentyBit);
    if (result < 0) break;
    address += kMainSegmentBytes;
    if (InLoaderArea(address)) address = kAboveLoaderArea;
  }
  if (reportProgress) Progress(total, total, 2, 'X');
  const long elapsedS = static_cast<long>((MsClock() - start) / 1000);
  if (log != nullptr) {
    if (result < 0) {
      log->Print(kLogError, "KivoBSL", "BSLEraseFlash failed with error %d (%ld s)", result,
                 elapsedS);
    } else {
      log->Print(kLogSuccess, "KivoBSL", "BSLEraseFlash successful: segment %X to %X (%ld s)", from,
                 to, elapsedS);
    }
  }
  return result;
}

int KivoBSLHost::BSLSendAddress(uint32_t address, bool twentyBit) {
  // Formatted locally: during an upload the block buffer still holds the block
  // that is about to be sent again.
  char field[16];
  const int length = std::snprintf(field, sizeof field, twentyBit ? "%05X" : "%04X", address);
  const int result = Attempts(*this, [&](char* answer, uint32_t* elapsed) {
    return BSLCommand('@', field, length, '\r', answer, elapsed);
  });
  if (log != nullptr) {
    if (result < 0) {
      log->Print(kLogError, "KivoBSL", "BSLSendAddress (%05X) failed with error %d", address,
                 result);
    } else {
      log->Print(kLogSuccess, "KivoBSL", "BSLSendAddress (%05X) successful", address);
    }
  }
  return result;
}

int KivoBSLHost::BSLSendFirmware(bool twentyBit) {
  const uint32_t start = MsClock();
  // Never walk beyond the text actually held, whatever imageLength claims.
  const uint32_t length = std::min<uint32_t>(imageLength, static_cast<uint32_t>(imageText.size()));
  if (length == 0) return -10;
  if (imageText[0] != '@') return -11;

  int result = 1;
  int pending = 0;
  uint32_t address = 0;
  uint32_t p = 0;
  while (p < length && result >= 0) {
    if (reportProgress && p % kProgressStepChars == 0 && !Progress(length, p, 1, 'W')) {
      result = kBSLCancelled;
      break;
    }
    if (imageText[p] == '@') {
      if (pending != 0) {
        result = SendBlock(*this, address, pending, twentyBit);
        if (result < 0) break;
      }
      // The five address digits after "@"; 16-bit mode uses only the last four.
      const uint32_t fieldStart = p + (twentyBit ? 1 : 2);
      const uint32_t fieldEnd = std::min<uint32_t>(p + 6, length);
      const uint32_t fieldLength = fieldEnd > fieldStart ? fieldEnd - fieldStart : 0;
      std::memcpy(blockBuffer.data(), imageText.data() + fieldStart, fieldLength);
      blockBuffer[fieldLength] = '\0';
      address = static_cast<uint32_t>(std::strtoul(blockBuffer.data(), nullptr, 16));
      p += 6;
      // A stop is taken here rather than inside BSLSendAddress, whose own failure
      // line would otherwise join the upload's.
      if (CancelRequested()) {
        result = kBSLCancelled;
        break;
      }
      result = BSLSendAddress(address, twentyBit);
      if (result < 0) break;
      pending = 0;
    } else {
      blockBuffer[pending++] = imageText[p++];
      if (pending == static_cast<int>(kBlockChars)) {
        result = SendBlock(*this, address, pending, twentyBit);
        if (result < 0) break;
        address += kBlockBytes;
        pending = 0;
      }
    }
  }
  if (pending != 0 && result > 0) result = SendBlock(*this, address, pending, twentyBit);
  if (reportProgress) Progress(length, length, 2, 'W');
  const int elapsedS = static_cast<int>((MsClock() - start) / 1000);
  if (log != nullptr) {
    if (result < 0) {
      log->Print(kLogError, "KivoBSL", "BSLSendFirmware failed with error %d (%d s)", result,
                 elapsedS);
    } else {
      log->Print(kLogSuccess, "KivoBSL", "BSLSendFirmware successful (%d s)", elapsedS);
    }
  }
  return result;
}

int KivoBSLHost::BSLSendVectors() {
  PumpDelay(kVectorSettleMs);
  // Only the low 16 bits of a vector are meaningful; a wider value would not fit
  // its four digits.
  uint32_t words[kVectorCount];
  for (int i = 0; i < kVectorCount; ++i) words[i] = vectors[i] & 0xFFFF;
  int result = NumericAttempts(*this, 'V', words, kVectorCount, '+', false);
  // A stop is a failure: only a lost acknowledgement counts as sent.
  if (result < 0 && result != kBSLCancelled) {
    // The loader restarts the sensor on "V"; a lost acknowledgement is expected.
    if (log != nullptr) {
      log->Print(kLogError, "KivoBSL", "BSLSendVectors with digital sensor didn't hear ACK");
    }
    result = 0;
  }
  if (log != nullptr) {
    if (result < 0) {
      log->Print(kLogError, "KivoBSL", "BSLSendVectors failed with error %d", result);
    } else {
      log->Print(kLogSuccess, "KivoBSL", "BSLSendVectors successful");
    }
  }
  return result;
}

}  // namespace kivo
