// The settings that are a line of text: name, device ID, site name, serial number,
// build number and the cellular modem's APN, user, password, authkey and host.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "device/device_info.h"
#include "device/device_log.h"
#include "device/device_name.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "device/setting_commands.h"
#include "device/setting_exchange.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

constexpr uint32_t kCellularReplyBytes = 64;
constexpr uint32_t kHostReplyBytes = 96;
constexpr std::size_t kCommandBytes = 128;

// One text setting for TextMember. The key is the device's argument word and chars limits the
// value copied on a read. replyBytes bounds the read reply. The two phrases head the log line
// after a write or a read.
struct TextSetting {
  const char* member;
  const char* key;  // "-site"
  std::size_t chars;
  uint32_t replyBytes;
  const char* setPhrase;    // "set site to"
  const char* foundPhrase;  // "found site name"
};

constexpr TextSetting kDeviceId{"DeviceIDCommand",  "-devid",          kDeviceIdChars,
                                kSettingReplyBytes, "set DeviceID to", "found DeviceID"};
constexpr TextSetting kSite{"SiteCommand",      "-site",       kSiteNameChars,
                            kSettingReplyBytes, "set site to", "found site name"};
constexpr TextSetting kApn{"APNCommand",        "-apn",       kApnChars,
                           kCellularReplyBytes, "set APN to", "found APN"};
constexpr TextSetting kApnUser{
    "APNUserCommand",     "-user", kApnChars, kCellularReplyBytes, "set APN user name to",
    "found APN user name"};
constexpr TextSetting kApnPassword{
    "APNPasswdCommand",    "-passwd",           kApnChars, kCellularReplyBytes,
    "set APN password to", "found APN password"};
constexpr TextSetting kHost{"HostCommand",
                            "-host",
                            kHostChars,
                            kHostReplyBytes,
                            "set remote host name to",
                            "found the remote host name"};

// A text setting read with blanks skipped and written as it stands.
int TextMember(KivoSerial& context, const TextSetting& s, bool capable, char* field,
               int direction) {
  // Checks run in a fixed order: a bad direction gives -11, a missing capability -1 and a null
  // field -10. Nothing is sent to the device before all three pass.
  SettingExchange x(context, s.member);
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (!capable) return x.Fail(-1);
  if (field == nullptr) return x.Fail(-10);
  char command[kCommandBytes];
  if (direction == kSettingsWrite) {
    // snprintf keeps the command within 128 bytes, whatever the field holds.
    std::snprintf(command, sizeof command, "set %s %s\r", s.key, field);
    int result = x.Set(command);
    return result < 0 ? x.Fail(result) : x.Text(s.setPhrase, field);
  }
  std::snprintf(command, sizeof command, "get %s\r", s.key);
  // The buffer is sized for the host reply, the largest size defined in this file; Get is only
  // told s.replyBytes.
  char reply[kHostReplyBytes] = {};
  int result = x.Get(command, reply, s.replyBytes);
  // CopyTextValue runs only after a successful Get, and its result replaces the transaction's, so
  // either failure reaches Fail.
  if (result >= 0) result = CopyTextValue(reply, field, s.chars);
  return result < 0 ? x.Fail(result) : x.Text(s.foundPhrase, field);
}

// TraitHasCellular returns -1 while the trait is unread, so an unread trait counts as no cellular
// modem here.
bool Cellular(const KivoSerial& context) {
  return TraitHasCellular(context.info) == 1;
}

// Tests exactly count characters; AuthKeyCommand checks the length first, so these reads stay
// inside the string.
bool IsHexDigits(const char* text, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

int NameCommand(KivoSerial& context, char* name, int direction) {
  SettingExchange x(context, "NameCommand");
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (name == nullptr) return x.Fail(-10);
  char command[kCommandBytes];
  if (direction == kSettingsWrite) {
    // An illegal name is logged and its negative code returned directly, without going through
    // Fail.
    int legal = CheckDeviceName(context, name);
    if (legal < 0) {
      DeviceLog(context, kLogError, "NameCommand: \"%s\" is an illegal device name (error %d)",
                name, legal);
      return legal;
    }
    std::snprintf(command, sizeof command, "set -i %s\r", name);
    int result = x.Set(command, x.AcceptedForOldFirmware());
    return result < 0 ? x.Fail(result) : x.Text("set device name to", name);
  }
  char reply[kSettingReplyBytes] = {};
  int result = x.Get("get -i\r", reply, sizeof reply);
  // A -31 from the read is reported as -36; every other negative code passes through unchanged.
  if (result == -31) return x.Fail(-36);
  if (result < 0) return x.Fail(result);
  char word[kDeviceNameChars + 1] = {};
  // Takes the first blank-delimited word after the first return, at most 8 characters. A word
  // starting with '>' is the prompt, meaning no name was given.
  if (std::sscanf(AfterFirstReturn(reply), "%8s", word) != 1 || word[0] == '>') {
    x.Note("couldn't find device name");
    return x.Fail(-30);
  }
  // The whole word buffer is copied, including its terminator and zero fill, so name must hold
  // kDeviceNameChars + 1 bytes.
  std::memcpy(name, word, sizeof word);
  return x.Text("found device named", name);
}

int DeviceIDCommand(KivoSerial& context, char* deviceId, int direction) {
  // Any set kCapLoggerSettings bit converts to true for capable.
  return TextMember(context, kDeviceId, context.info.capabilities & kCapLoggerSettings, deviceId,
                    direction);
}

int SiteCommand(KivoSerial& context, char* siteName, int direction) {
  return TextMember(context, kSite, context.info.capabilities & kCapLoggerSettings, siteName,
                    direction);
}

int SNCommand(KivoSerial& context, char* serialNumber, int direction) {
  SettingExchange x(context, "SNCommand");
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (serialNumber == nullptr) return x.Fail(-10);
  if (direction == kSettingsWrite) {
    // Only writing needs new firmware; a read is tried on any device.
    if (!context.info.newFirmware) return x.Fail(-1);
    char command[kCommandBytes];
    std::snprintf(command, sizeof command, "set -sn %s\r", serialNumber);
    int result = x.Set(command);
    return result < 0 ? x.Fail(result) : x.Text("set device serial number to", serialNumber);
  }
  // A number that has not arrived yet is asked for again.
  int result = -30;
  // Up to context.tries reads are made. A failed Get, or a copy that finds no value (0 or less),
  // moves on to the next one. The last result is reported, and -30 if tries is 0.
  for (uint32_t attempt = 0; attempt < context.tries; ++attempt) {
    char reply[kSettingReplyBytes] = {};
    result = x.Get("get -sn\r", reply, sizeof reply);
    if (result < 0) continue;
    result = CopyLineValue(AfterFirstReturn(reply), serialNumber, kDeviceSerialNumberChars);
    if (result > 0) return x.Text("found device serial number", serialNumber);
  }
  return x.Fail(result);
}

int KivoBuildCommand(KivoSerial& context, char* buildNumber, int direction) {
  SettingExchange x(context, "KivoBuildCommand");
  if (!ValidDirection(direction)) return x.Fail(-11);
  // Here the capability check comes before the null check, so a device without kCapBuildNumber
  // gives -1 even for a null buffer.
  if (!(context.info.capabilities & kCapBuildNumber)) return x.Fail(-1);
  if (buildNumber == nullptr) return x.Fail(-10);
  if (direction == kSettingsWrite) {
    char command[kCommandBytes];
    std::snprintf(command, sizeof command, "set -build %s\r", buildNumber);
    int result = x.Set(command);
    return result < 0 ? x.Fail(result) : x.Text("set KivoBuild number to", buildNumber);
  }
  char reply[kSettingReplyBytes] = {};
  int result = x.Get("get -build\r", reply, sizeof reply);
  if (result >= 0) result = CopyLineValue(AfterFirstReturn(reply), buildNumber, kBuildNumberChars);
  return result < 0 ? x.Fail(result) : x.Text("found KivoBuild info", buildNumber);
}

int APNCommand(KivoSerial& context, char* apn, int direction) {
  return TextMember(context, kApn, Cellular(context), apn, direction);
}

int APNUserCommand(KivoSerial& context, char* user, int direction) {
  return TextMember(context, kApnUser, Cellular(context), user, direction);
}

int APNPasswdCommand(KivoSerial& context, char* password, int direction) {
  return TextMember(context, kApnPassword, Cellular(context), password, direction);
}

int HostCommand(KivoSerial& context, char* host, int direction) {
  return TextMember(context, kHost, Cellular(context), host, direction);
}

int AuthKeyCommand(KivoSerial& context, char* authKey, int direction) {
  SettingExchange x(context, "AuthKeyCommand");
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (!Cellular(context)) return x.Fail(-1);
  if (authKey == nullptr) return x.Fail(-10);
  if (direction == kSettingsWrite) {
    // The key must have at least kAuthKeyChars characters, all hex in that span, or -11 is
    // returned. Longer input is cut by writing a terminator into the caller's buffer.
    if (std::strlen(authKey) < kAuthKeyChars || !IsHexDigits(authKey, kAuthKeyChars)) {
      return x.Fail(-11);
    }
    authKey[kAuthKeyChars] = '\0';
    char command[kCommandBytes];
    std::snprintf(command, sizeof command, "set -authkey %s\r", authKey);
    int result = x.Set(command);
    return result < 0 ? x.Fail(result) : x.Text("set authkey to", authKey);
  }
  char reply[kCellularReplyBytes] = {};
  int result = x.Get("get -authkey\r", reply, sizeof reply);
  // Only a -34 answer triggers the second query. Its outcome is logged with its own phrase so the
  // log shows which key name answered.
  if (result == -34) {
    // Firmware that knows the key by its older name.
    result = x.Get("get -teakey\r", reply, sizeof reply);
    if (result >= 0) result = CopyTextValue(reply, authKey, kAuthKeyChars);
    return result < 0 ? x.Fail(result) : x.Text("found authkey (as teakey)", authKey);
  }
  if (result >= 0) result = CopyTextValue(reply, authKey, kAuthKeyChars);
  return result < 0 ? x.Fail(result) : x.Text("found authkey", authKey);
}

}  // namespace kivo
