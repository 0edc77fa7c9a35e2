/*
 * Reads or writes a radio module's channel and subchannel, and reads its version, through AT
 * commands. Vb7Config enters command mode with "+++" (up to two tries) and then works in one of
 * two ways. A write sends the chosen values in hex and saves them with ATWR. A read queries each
 * requested item. ATCN then leaves command mode. Each item done sets its bit in done, each failure
 * adds its weight to errors, and *mask receives done. AtSession keeps the single 32-byte reply
 * shared by all commands and the start time used for elapsed times in the logs.
 */
#include <cstdio>
#include <cstring>

#include "device/device_command.h"
#include "device/device_info.h"
#include "device/device_log.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "device/radio_module.h"
#include "device/setting_exchange.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kAtTimeoutMs = 1500;
constexpr uint32_t kSaveTimeoutMs = 2000;
constexpr uint32_t kReplyBytes = 32;
constexpr int kCommandModeAttempts = 2;
constexpr uint32_t kFinishPauseMs = 100;

// The weights are distinct bits, so the errors sum shows which items failed: 1 + 8 = 9 means the
// channel and the save failed.
constexpr int kErrorChannel = 1;
constexpr int kErrorSubChannel = 2;
constexpr int kErrorVersion = 4;
constexpr int kErrorSave = 8;

class AtSession {
 public:
  explicit AtSession(KivoSerial& context) : context_(context), start_(MsClock()) {}

  int Elapsed() const { return static_cast<int>(MsClock() - start_); }

  // One AT command; the reply stays in reply().
  int Send(const char* command, char terminator, uint32_t timeoutMs) {
    uint32_t capacity = sizeof reply_;
    return DeviceCommand(context_, command, terminator, timeoutMs, reply_, &capacity, nullptr);
  }
  // A command answered with "OK": 1, -23 (answered otherwise) or the transaction's code.
  int SendExpectingOk(const char* command, uint32_t timeoutMs, int notOk) {
    // Waits for a 'K' and then looks for "OK" anywhere in the reply. Callers choose what any other
    // answer returns: -23, 0 or -1.
    int result = Send(command, 'K', timeoutMs);
    if (result < 0) return result;
    return std::strstr(reply_, "OK") != nullptr ? 1 : notOk;
  }
  const char* reply() const { return reply_; }

 private:
  KivoSerial& context_;
  uint32_t start_;
  char reply_[kReplyBytes] = {};
};

}  // namespace

int Vb7Config(KivoSerial& context, int32_t* channel, int32_t* subChannel, char* version,
              int direction, uint32_t* mask) {
  // Null mask and bad direction are rejected before anything is sent, and *mask is left untouched.
  if (mask == nullptr) return -10;
  if (!ValidDirection(direction)) return -11;
  AtSession at(context);
  const uint32_t wanted = *mask;
  uint32_t done = 0;
  int errors = 0;
  int result = 1;

  int entered = -23;
  // The loop stops as soon as one "+++" is answered with OK.
  for (int attempt = 0; attempt < kCommandModeAttempts && entered != 1; ++attempt) {
    entered = at.SendExpectingOk("+++", kAtTimeoutMs, -23);
  }
  if (entered != 1) {
    DeviceLog(context, kLogError, "Vb7Config failed to get into AT command mode: %d (%d ms)",
              entered, at.Elapsed());
    *mask = 0;
    return -23;
  }

  char command[32];
  if (direction == kSettingsWrite) {
    if ((wanted & kSettingRadioChannel) && channel != nullptr) {
      // Values go out in hex: channel 12 sends "ATHPC\r".
      std::snprintf(command, sizeof command, "ATHP%X\r", static_cast<unsigned>(*channel));
      int sent = at.SendExpectingOk(command, kAtTimeoutMs, 0);
      if (sent == 1) {
        DeviceLog(context, kLogVerbose, "Vb7Config set rch to %d (%d ms)", *channel, at.Elapsed());
        done |= kSettingRadioChannel;
      } else {
        errors += kErrorChannel;
        if (sent < 0) result = sent;
      }
    }
    if ((wanted & kSettingRadioSubChannel) && subChannel != nullptr) {
      std::snprintf(command, sizeof command, "ATDT%X\r", static_cast<unsigned>(*subChannel));
      int sent = at.SendExpectingOk(command, kAtTimeoutMs, 0);
      if (sent == 1) {
        DeviceLog(context, kLogVerbose, "Vb7Config set rsch to %d (%d ms)", *subChannel,
                  at.Elapsed());
        done |= kSettingRadioSubChannel;
      } else {
        errors += kErrorSubChannel;
        if (sent < 0) result = sent;
      }
    }
    // ATWR is sent even when no set was wanted or every set failed. A successful save resets
    // result to 1, so an earlier transaction failure then shows only through errors.
    int saved = at.SendExpectingOk("ATWR\r", kSaveTimeoutMs, 0);
    if (saved == 1) {
      DeviceLog(context, kLogVerbose, "Vb7Config saved configuration (%d ms)", at.Elapsed());
      result = 1;
    } else {
      errors += kErrorSave;
      if (saved < 0) result = saved;
    }
  } else {
    struct NumberRead {
      uint32_t bit;
      int32_t* value;
      const char* command;
      const char* name;
      int error;
    };
    const NumberRead reads[] = {
        {kSettingRadioChannel, channel, "ATHP\r", "rch", kErrorChannel},
        {kSettingRadioSubChannel, subChannel, "ATDT\r", "rsch", kErrorSubChannel},
    };
    for (const NumberRead& read : reads) {
      if (!(wanted & read.bit) || read.value == nullptr) continue;
      // Read replies end at a return and are parsed as hex: "1A" gives 26.
      int sent = at.Send(read.command, '\r', kAtTimeoutMs);
      unsigned parsed = 0;
      if (sent > 0 && std::sscanf(at.reply(), "%x", &parsed) == 1) {
        *read.value = static_cast<int32_t>(parsed);
        DeviceLog(context, kLogVerbose, "Vb7Config found %s %d (%d ms)", read.name, *read.value,
                  at.Elapsed());
        done |= read.bit;
        continue;
      }
      // A failed transaction keeps its code; an answer that could not be parsed is only logged.
      // Both add the item's error weight.
      if (sent < 0) {
        result = sent;
      } else {
        DeviceLog(context, kLogVerbose, "Vb7Config could not find %s (%d ms)", read.name,
                  at.Elapsed());
      }
      errors += read.error;
    }
    if ((wanted & kSettingRadioVersion) && version != nullptr) {
      int sent = at.Send("ATVR\r", '\r', kAtTimeoutMs);
      char word[kRadioVersionChars + 1] = {};
      if (sent > 0 && std::sscanf(at.reply(), "%8s", word) == 1) {
        // The whole word buffer is copied, so version must hold kRadioVersionChars + 1 bytes.
        std::memcpy(version, word, sizeof word);
        DeviceLog(context, kLogVerbose, "Vb7Config found rver %s (%d ms)", version, at.Elapsed());
        done |= kSettingRadioVersion;
      } else {
        if (sent < 0) {
          result = sent;
        } else {
          DeviceLog(context, kLogVerbose, "Vb7Config could not find rver (%d ms)", at.Elapsed());
        }
        errors += kErrorVersion;
      }
    }
  }

  // ATCN is sent on every path once command mode was entered. If it fails, its code is returned
  // with the items done so far, skipping the summary below.
  int left = at.SendExpectingOk("ATCN\r", kAtTimeoutMs, -1);
  if (left < 0) {
    DeviceLog(context, kLogError, "Vb7Config failed to get out of AT command mode: %d (%d ms)",
              left, at.Elapsed());
    *mask = done;
    return left;
  }

  // Summary with errors: if anything was done, -35 replaces any other code. If nothing was done
  // and no transaction failed, -30 is returned. Otherwise the transaction's code stays. For
  // example, channel set and save failed gives done = channel, errors = 8 and -35.
  if (result < 0 || errors != 0) {
    // Errors with nothing done and no failed transaction: nothing was understood.
    if (done != 0) {
      result = -35;
    } else if (result > 0) {
      result = -30;
    }
    DeviceLog(context, kLogError, "Vb7Config failed with error %d and %d (%d ms)", result, errors,
              at.Elapsed());
  }
  *mask = done;
  // Pauses 100 ms before returning, whatever the result.
  PumpDelay(kFinishPauseMs);
  return result;
}

}  // namespace kivo
