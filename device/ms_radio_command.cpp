/*
 * Reads or writes a logger's radio channel, sub-channel and module version by one of three routes,
 * chosen by connection and firmware. Over a radio link the values come from the connect parameters
 * or the host's own module. On an old Tuvim they go through a "term\r" pass-through to Vb7Config.
 * On new firmware they use the logger's own get/set commands, carried by RadioSettings. Each
 * Write, ReadVersion or ReadNumber call tries its command up to context.tries times and records
 * its bit as done or failed, and Finish turns those masks into the result and the returned mask.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "device/connect_params.h"
#include "device/device_command.h"
#include "device/device_info.h"
#include "device/device_log.h"
#include "device/device_settings.h"
#include "device/device_types.h"
#include "device/kivo_serial.h"
#include "device/radio_module.h"
#include "device/setting_exchange.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kRadioTimeoutMs = 2000;
constexpr uint32_t kReplyBytes = 32;
constexpr uint32_t kTermPauseMs = 500;
constexpr uint32_t kTermTimeoutMs = 1500;
constexpr int32_t kMaxChannel = 6;
constexpr int32_t kMaxSubChannel = 65535;
constexpr uint32_t kChannelBits = kSettingRadioChannel | kSettingRadioSubChannel;
// The result when a reply says "No Radio" or the module reports a version starting with 00.
constexpr int kNoRadio = -45;

// A module version is exactly four hex digits.
bool IsRadioVersion(const char* word) {
  if (std::strlen(word) != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(word[i]))) return false;
  }
  return true;
}

// Where a value starts in a reply: after "OK" and one separator, or at the start.
const char* ValueStart(const char* reply) {
  // Example: "OK 1F" gives "1F". A reply with no 'K', or with 'K' as its last character, is read
  // from its start.
  const char* k = std::strchr(reply, 'K');
  if (k == nullptr || std::strlen(k) < 2) return reply;
  return k + 2;
}

// The logger's own radio commands (new firmware), each tried up to the tries.
class RadioSettings {
 public:
  RadioSettings(KivoSerial& context, uint32_t wanted)
      : context_(context), wanted_(wanted), start_(MsClock()) {}

  int Elapsed() const { return static_cast<int>(MsClock() - start_); }

  void Write(uint32_t bit, const int32_t* value, const char* key, const char* name) {
    if (!(wanted_ & bit) || value == nullptr) return;
    char command[32];
    // The value is sent in upper-case hex: sub-channel 300 goes out as "set -rsch 12C\r".
    std::snprintf(command, sizeof command, "set %s %X\r", key, static_cast<unsigned>(*value));
    int code = -30;
    for (uint32_t attempt = 0; attempt < context_.tries; ++attempt) {
      int sent = Send(command);
      // "No Radio" ends the retries at once. Any other reply without "OK" counts as one failed
      // attempt.
      if (sent > 0 && NoRadio()) {
        code = kNoRadio;
        break;
      }
      if (sent > 0 && std::strstr(reply_, "OK") != nullptr) {
        DeviceLog(context_, kLogVerbose, "MSRadioCommand set %s to %d (%d ms)", name, *value,
                  Elapsed());
        done_ |= bit;
        return;
      }
      // A failed transaction keeps its own code; a reply without "OK" counts as -30.
      code = sent < 0 ? sent : -30;
    }
    Failed(bit, code);
  }

  void ReadVersion(char* version) {
    if (!(wanted_ & kSettingRadioVersion) || version == nullptr) return;
    int code = -30;
    for (uint32_t attempt = 0; attempt < context_.tries; ++attempt) {
      int sent = Send("get -rver\r");
      // -31 sets the result to 0 and returns without marking the bit failed.
      if (sent == -31) {
        result_ = 0;  // nothing to read, nothing broken
        return;
      }
      if (sent < 0) {
        code = sent;
        continue;
      }
      if (NoRadio()) {
        code = kNoRadio;
        break;
      }
      char word[kRadioVersionChars + 1] = {};
      // A reply that holds no word is retried without changing `code`.
      if (std::sscanf(ValueStart(reply_), "%8s", word) != 1) continue;
      if (std::strncmp(word, "00", 2) == 0) {
        // A module that reports version 00.. is no module at all.
        version[0] = '\0';
        code = kNoRadio;
        break;
      }
      if (IsRadioVersion(word)) {
        // Copies the terminator as well, so `version` must hold kRadioVersionChars + 1 bytes.
        std::memcpy(version, word, sizeof word);
        DeviceLog(context_, kLogVerbose, "MSRadioCommand found rver %s (%d ms)", version,
                  Elapsed());
        done_ |= kSettingRadioVersion;
        return;
      }
    }
    Failed(kSettingRadioVersion, code);
    DeviceLog(context_, kLogVerbose, "MSRadioCommand could not find rver (%d ms)", Elapsed());
  }

  void ReadNumber(uint32_t bit, int32_t* value, const char* command, const char* name,
                  int32_t highest) {
    // Once a no-radio answer has come, the channel reads are skipped, and their bits are left
    // neither done nor failed.
    if (!(wanted_ & bit) || value == nullptr || result_ == kNoRadio) return;
    int code = -30;
    for (uint32_t attempt = 0; attempt < context_.tries; ++attempt) {
      int sent = Send(command);
      if (sent == -31) {
        result_ = 0;
        return;
      }
      if (sent < 0) {
        code = sent;
        continue;
      }
      if (NoRadio()) {
        code = kNoRadio;
        break;
      }
      unsigned parsed = 0;
      // The value is hex and must not exceed `highest`. A channel reply of "1F" reads as 31, which
      // is above 6, so it is retried.
      if (std::sscanf(ValueStart(reply_), "%x", &parsed) == 1 &&
          parsed <= static_cast<unsigned>(highest)) {
        *value = static_cast<int32_t>(parsed);
        DeviceLog(context_, kLogVerbose, "MSRadioCommand found %s %d (%d ms)", name, *value,
                  Elapsed());
        done_ |= bit;
        return;
      }
    }
    Failed(bit, code);
    DeviceLog(context_, kLogVerbose, "MSRadioCommand could not find %s (%d ms)", name, Elapsed());
  }

  int Finish(uint32_t* mask) {
    *mask = done_;
    // When no radio was found and nothing was done, 0 or -45 is returned as it stands, without the
    // error log.
    if ((result_ == 0 || result_ == kNoRadio) && done_ == 0) {
      DeviceLog(context_, kLogVerbose, "MSRadioCommand couldn't find a radio (%d ms)", Elapsed());
      return result_;
    }
    // A partly done call becomes -35. With nothing done, failures that were only unaccepted
    // replies give -30, and any other failure code stays. Example: the channel is read but the
    // sub-channel answers -31, which leaves result 0 with done nonzero, so the call returns -35.
    if (result_ <= 0 || failed_ != 0) {
      // Some values done and others not (failed or unanswered) is a partial result; failures
      // with nothing done and no failed transaction mean no value was understood.
      if (done_ != 0) {
        result_ = -35;
      } else if (result_ > 0) {
        result_ = -30;
      }
      DeviceLog(context_, kLogError, "MSRadioCommand failed with error %d setting %d (%d ms)",
                result_, static_cast<int>(failed_), Elapsed());
    }
    return result_;
  }

 private:
  int Send(const char* command) {
    uint32_t capacity = sizeof reply_;
    return DeviceCommand(context_, command, '>', kRadioTimeoutMs, reply_, &capacity, nullptr);
  }
  bool NoRadio() const { return std::strstr(reply_, "No Radio") != nullptr; }
  void Failed(uint32_t bit, int code) {
    failed_ |= bit;
    // A value never accepted is marked failed; a failed transaction or a missing
    // module also becomes the result.
    if (code != -30) result_ = code;
  }

  KivoSerial& context_;
  uint32_t wanted_;
  uint32_t start_;
  uint32_t done_ = 0;
  uint32_t failed_ = 0;
  int result_ = 1;
  char reply_[kReplyBytes] = {};
};

}  // namespace

int MSRadioCommand(KivoSerial& context, int32_t* channel, int32_t* subChannel, char* version,
                   int direction, uint32_t* mask) {
  if (mask == nullptr) return -10;
  const uint32_t start = MsClock();
  auto elapsed = [start] { return static_cast<int>(MsClock() - start); };
  if (!ValidDirection(direction)) return -11;
  // Without the radio capability nothing is sent and the mask is cleared.
  if (!(context.info.capabilities & kCapRadio)) {
    DeviceLog(context, kLogError, "MSRadioCommand failed with error %d setting %d (%d ms)", -1,
              static_cast<int>(*mask & kRadioSettingBits), elapsed());
    *mask = 0;
    return -1;
  }

  // Over a radio link the logger's module can only be read, and its version cannot be read.
  if (context.params.kind == kRadioLink) {
    if (direction == kSettingsWrite) {
      *mask = 0;
      DeviceLog(context, kLogVerbose,
                "MSRadioCommand can't set radio parameters while connected over the radio");
      return -12;
    }
    int32_t rch = 0;
    int32_t rsch = 0;
    if (version != nullptr) version[0] = '\0';
    if (context.params.configureRadio) {
      // The module was set to these at connect; there is nothing to ask.
      rch = context.params.radioChannel;
      rsch = context.params.radioSubChannel;
      if (channel != nullptr) *channel = rch;
      if (subChannel != nullptr) *subChannel = rsch;
      *mask = kChannelBits;
      DeviceLog(context, kLogVerbose,
                "MSRadioCommand knows the RCH is %d and RSCH is %d (can't get RVER)", rch, rsch);
      return 1;
    }
    // The host's own module is on the logger's channel.
    *mask = kChannelBits;
    int result = Vb7Config(context, &rch, &rsch, nullptr, kSettingsRead, mask);
    if (channel != nullptr && (*mask & kSettingRadioChannel)) *channel = rch;
    if (subChannel != nullptr && (*mask & kSettingRadioSubChannel)) *subChannel = rsch;
    DeviceLog(
        context, kLogVerbose,
        "MSRadioCommand asked the Vb7 and found the RCH is %d and RSCH is %d (can't get RVER)", rch,
        rsch);
    return result;
  }

  if (!context.info.newFirmware) {
    // Old firmware on anything other than a Tuvim has no route to its module and fails with -21.
    if (context.info.deviceType != kDeviceTuvim) {
      DeviceLog(context, kLogError, "MSRadioCommand failed with error %d setting %d (%d ms)", -21,
                static_cast<int>(*mask & kRadioSettingBits), elapsed());
      *mask = 0;
      return -21;
    }
    // An old Tuvim passes the line through to its module between two "term\r".
    int written = 0;
    DSWrite(context.port, "term\r", 5, &written);
    PumpDelay(kTermPauseMs);
    int result = Vb7Config(context, channel, subChannel, version, direction, mask);
    PumpDelay(kTermPauseMs);
    // The closing "term\r" is sent whatever Vb7Config returned, and its own result is ignored.
    DeviceCommand(context, "term\r", '>', kTermTimeoutMs, nullptr, nullptr, nullptr);
    return result;
  }

  RadioSettings radio(context, *mask);
  // A write sends only channel and sub-channel, so a version bit in the mask is never done on a
  // write.
  if (direction == kSettingsWrite) {
    radio.Write(kSettingRadioChannel, channel, "-rch", "rch");
    radio.Write(kSettingRadioSubChannel, subChannel, "-rsch", "rsch");
  } else {
    // The version is read first, so a "No Radio" or 00 answer makes the channel reads skip
    // themselves.
    radio.ReadVersion(version);
    radio.ReadNumber(kSettingRadioChannel, channel, "get -rch\r", "rch", kMaxChannel);
    radio.ReadNumber(kSettingRadioSubChannel, subChannel, "get -rsch\r", "rsch", kMaxSubChannel);
  }
  return radio.Finish(mask);
}

}  // namespace kivo
