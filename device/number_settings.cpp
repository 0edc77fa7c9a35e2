// The settings that are one number: report mode, time zone, measurement interval,
// PADC rate, radio mode, data parameter, IP port, latitude and longitude.
#include <cstdio>

#include "device/device_info.h"
#include "device/device_log.h"
#include "device/device_settings.h"
#include "device/device_types.h"
#include "device/kivo_serial.h"
#include "device/setting_commands.h"
#include "device/setting_exchange.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// Sized for every command and log line built here, which are short; snprintf truncates anything
// past 63 characters instead of overrunning.
constexpr std::size_t kCommandBytes = 64;
// Compared with <=, so an old-firmware device at exactly 164 has no PADC command, while 165 has
// one.
constexpr int32_t kLastVersionWithoutPadc = 164;
// RmodeCommand reports this mode for a Zq3, and accepts only this mode, without sending anything
// to the device.
constexpr int32_t kZq3RadioMode = 16;
// TimeZoneCommand treats a write of this value as a request to send the computer's own UTC offset
// instead.
constexpr int32_t kOwnTimeZone = -2;
// UtcOffsetSeconds is divided by this to get quarter hours; for example, 3600 s gives 4 and -18000
// s gives -20.
constexpr long kSecondsPerQuarterHour = 900;

// Describes one integer setting, so that NumberMember and ReadNumber can run any of them. `member`
// names the setting in every log line.
struct NumberSetting {
  const char* member;
  const char* key;            // "-report"
  bool afterFirstReturn;      // the number follows the reply's first carriage return
  int unparsable;             // -30, or -31 for the values a device may leave unset
  const char* setPhrase;      // "set report mode to"
  const char* foundPhrase;    // "found device report mode"
  const char* missingPhrase;  // "could not find device report mode"
};

constexpr NumberSetting kReport{"ReportCommand",
                                "-report",
                                false,
                                -30,
                                "set report mode to",
                                "found device report mode",
                                "could not find device report mode"};
constexpr NumberSetting kTimeZone{"TimeZoneCommand",
                                  "-tz",
                                  false,
                                  -30,
                                  "set time zone to",
                                  "found device time zone",
                                  "could not find device time zone"};
// This is the only number setting whose value is parsed after the reply's first carriage return.
constexpr NumberSetting kWake{"WakeCommand",
                              "-w",
                              true,
                              -30,
                              "set device measurement interval to",
                              "found device measurement interval",
                              "could not find device measurement interval"};
constexpr NumberSetting kRmode{
    "RmodeCommand", "-r", false, -30, "set rmode to", "found rmode", "could not find device rmode"};
constexpr NumberSetting kData{"DataParameterCommand",
                              "-data",
                              false,
                              -30,
                              "set data parameter to",
                              "found data parameter",
                              "could not find device data parameter"};
// This is the only number setting that reports -31 rather than -30 when its reply holds no number.
constexpr NumberSetting kIpPort{"IPPortCommand",
                                "-ipport",
                                false,
                                -31,
                                "set ipport to",
                                "found device ipport",
                                "could not find device ipport"};

// Reads "%d" from the reply of `command`. Returns 1, the transaction's code or the
// setting's unparsable code (after its "could not find" line).
int ReadNumber(SettingExchange& x, const NumberSetting& s, const char* command, int32_t* value) {
  char reply[kSettingReplyBytes] = {};
  // The reply buffer starts zeroed, so sscanf below always sees a terminated string, even after a
  // short reply.
  int result = x.Get(command, reply, sizeof reply);
  // A transaction failure is passed up without a "could not find" note; the caller logs it through
  // Fail.
  if (result < 0) return result;
  // AfterFirstReturn gives back the whole reply when it has no carriage return, so such a reply is
  // parsed from its start.
  const char* text = s.afterFirstReturn ? AfterFirstReturn(reply) : reply;
  int parsed = 0;
  // %d skips leading blanks. For example, " 15\r>" yields 15, but a reply that starts with the
  // prompt yields nothing.
  if (std::sscanf(text, "%d", &parsed) != 1) {
    x.Note(s.missingPhrase);
    return s.unparsable;
  }
  *value = parsed;
  // `*value` is written only after a successful parse, so a failed read leaves the caller's field
  // unchanged.
  return 1;
}

// A number setting with the usual commands "get KEY\r" and "set KEY %d\r".
int NumberMember(KivoSerial& context, const NumberSetting& s, bool capable, int32_t* field,
                 int direction, const char* accepted = "OK") {
  // The exchange starts its clock here, so every log line's milliseconds include the checks below.
  SettingExchange x(context, s.member);
  // The checks run in a fixed order: direction, then capability, then field. A device without the
  // capability that is also given a null field therefore gets -1, not -10.
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (!capable) return x.Fail(-1);
  if (field == nullptr) return x.Fail(-10);
  char command[kCommandBytes];
  if (direction == kSettingsWrite) {
    std::snprintf(command, sizeof command, "set %s %d\r", s.key, *field);
    // `accepted` defaults to "OK". Wake and Rmode pass AcceptedForOldFirmware, so old firmware
    // succeeds on its bare "\r>".
    int result = x.Set(command, accepted);
    return result < 0 ? x.Fail(result) : x.Number(s.setPhrase, *field);
  }
  std::snprintf(command, sizeof command, "get %s\r", s.key);
  // An unparsable reply reaches Fail with the setting's own code after ReadNumber has logged its
  // "could not find" line.
  int result = ReadNumber(x, s, command, field);
  return result < 0 ? x.Fail(result) : x.Number(s.foundPhrase, *field);
}

// Latitude and longitude: "%+.5f" degrees, 0 meaning not set.
int PositionMember(KivoSerial& context, const char* member, const char* key, const char* name,
                   double* field, int direction) {
  SettingExchange x(context, member);
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (!(context.info.capabilities & kCapPosition)) return x.Fail(-1);
  if (field == nullptr) return x.Fail(-10);
  char command[kCommandBytes];
  char line[kCommandBytes];
  if (direction == kSettingsWrite) {
    // A position of exactly 0 means not set, so it is sent with an empty value. The log line below
    // still prints +0.00000.
    if (*field == 0) {
      std::snprintf(command, sizeof command, "set %s \r", key);
    } else {
      // %+.5f always shows the sign and rounds to five decimals; for example, -122.4 is sent as
      // "-122.40000".
      std::snprintf(command, sizeof command, "set %s %+.5f\r", key, *field);
    }
    // This uses the default "OK" acceptance whatever the firmware, unlike Wake, PADC and Rmode.
    int result = x.Set(command);
    if (result < 0) return x.Fail(result);
    std::snprintf(line, sizeof line, "set %s to %+.5f", name, *field);
    x.Note(line);
    return 1;
  }
  std::snprintf(command, sizeof command, "get %s\r", key);
  char reply[kSettingReplyBytes] = {};
  int result = x.Get(command, reply, sizeof reply);
  if (result < 0) return x.Fail(result);
  double parsed = 0;
  // The position is parsed from the start of the reply, not after its first carriage return as
  // Wake and PADC do.
  if (std::sscanf(reply, "%lf", &parsed) != 1) {
    std::snprintf(line, sizeof line, "could not find device %s", name);
    x.Note(line);
    // An unparsable position always gives -31, after both the "could not find" note and the
    // failure line.
    return x.Fail(-31);
  }
  *field = parsed;
  std::snprintf(line, sizeof line, "found device %s %+.5f", name, *field);
  x.Note(line);
  return 1;
}

}  // namespace

int ReportCommand(KivoSerial& context, int32_t* reportMode, int direction) {
  // The masked capability word converts to bool, so any nonzero bit of kCapLoggerSettings counts
  // as capable.
  return NumberMember(context, kReport, context.info.capabilities & kCapLoggerSettings, reportMode,
                      direction);
}

int TimeZoneCommand(KivoSerial& context, int32_t* timeZone, int direction) {
  // The offset replaces `*timeZone` before sending, so after the call the caller sees the value
  // actually written. For example, UTC+1 writes 4. The replacement happens only when the
  // capability check in NumberMember will pass.
  if (direction == kSettingsWrite && timeZone != nullptr && *timeZone == kOwnTimeZone &&
      (context.info.capabilities & kCapLoggerSettings)) {
    *timeZone = static_cast<int32_t>(UtcOffsetSeconds() / kSecondsPerQuarterHour);
  }
  return NumberMember(context, kTimeZone, context.info.capabilities & kCapLoggerSettings, timeZone,
                      direction);
}

int WakeCommand(KivoSerial& context, int32_t* interval, int direction) {
  // A negative interval is refused with -11 before the capability and null checks. A throwaway
  // exchange exists only to log that failure.
  if (direction == kSettingsWrite && interval != nullptr && *interval < 0) {
    return SettingExchange(context, kWake.member).Fail(-11);
  }
  // This exchange serves only to pick the acceptance text; NumberMember logs through its own
  // exchange and clock.
  SettingExchange x(context, kWake.member);
  return NumberMember(context, kWake, context.info.capabilities & kCapInterval, interval, direction,
                      x.AcceptedForOldFirmware());
}

int PADCCommand(KivoSerial& context, int32_t* rate, int direction) {
  SettingExchange x(context, "PADCCommand");
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (!(context.info.capabilities & kCapInterval)) return x.Fail(-1);
  if (rate == nullptr) return x.Fail(-10);
  const bool newFirmware = context.info.newFirmware != 0;
  // New firmware never takes this branch, whatever its version number. On old firmware without
  // PADC, the rate is set to -1 even on a write.
  if (!newFirmware && context.info.firmwareVersion <= kLastVersionWithoutPadc) {
    *rate = -1;
    return x.Fail(-1);
  }
  if (direction == kSettingsWrite) {
    // Unlike Wake, a negative rate is refused only after the capability, pointer and version
    // checks.
    if (*rate < 0) return x.Fail(-11);
    char command[kCommandBytes];
    // New firmware uses the key "-padc"; old firmware uses "-p". On a write, the acceptance below
    // also differs by firmware.
    std::snprintf(command, sizeof command, newFirmware ? "set -padc %d\r" : "set -p %d\r", *rate);
    int result = x.Set(command, x.AcceptedForOldFirmware());
    if (result < 0) return x.Fail(result);
    char line[kCommandBytes];
    std::snprintf(line, sizeof line, "set device PADC %d Hz", *rate);
    x.Note(line);
    return 1;
  }
  char reply[kSettingReplyBytes] = {};
  // Old firmware is read with "hertz\r". For both kinds, the number is taken after the first
  // carriage return.
  int result = x.Get(newFirmware ? "get -padc\r" : "hertz\r", reply, sizeof reply);
  if (result < 0) return x.Fail(result);
  int parsed = 0;
  if (std::sscanf(AfterFirstReturn(reply), "%d", &parsed) != 1) {
    x.Note("could not find device PADC value");
    return x.Fail(-30);
  }
  *rate = parsed;
  char line[kCommandBytes];
  std::snprintf(line, sizeof line, "found device PADC %d Hz", *rate);
  x.Note(line);
  return 1;
}

int RmodeCommand(KivoSerial& context, int32_t* radioMode, int direction) {
  // The Zq3 shortcut needs all four conditions. If any fails, including a missing kCapRadioMode,
  // the call falls through to NumberMember, which reports -11, -1 or -10 as for any device.
  if (context.info.deviceType == kDeviceZq3 && ValidDirection(direction) && radioMode != nullptr &&
      (context.info.capabilities & kCapRadioMode)) {
    // A Zq3 always runs in the same radio mode and has no command for it: another
    // mode cannot be written, and saying it was would be false.
    if (direction == kSettingsWrite && *radioMode != kZq3RadioMode) {
      SettingExchange x(context, kRmode.member);
      DeviceLog(context, kLogVerbose, "RmodeCommand cannot set mode %d: a Zq3 is always mode %d",
                *radioMode, kZq3RadioMode);
      return x.Fail(-11);
    }
    // A write of mode 16 to a Zq3 sends nothing and still returns 1.
    if (direction == kSettingsRead) *radioMode = kZq3RadioMode;
    DeviceLog(context, kLogVerbose, "RmodeCommand found an Zq3 that is always mode %d",
              kZq3RadioMode);
    return 1;
  }
  SettingExchange x(context, kRmode.member);
  return NumberMember(context, kRmode, context.info.capabilities & kCapRadioMode, radioMode,
                      direction, x.AcceptedForOldFirmware());
}

int DataParameterCommand(KivoSerial& context, int32_t* dataParameter, int direction) {
  return NumberMember(context, kData, context.info.capabilities & kCapDataParameter, dataParameter,
                      direction);
}

int IPPortCommand(KivoSerial& context, int32_t* ipPort, int direction) {
  // TraitHasCellular gives -1 while the trait is unread, so only an exact 1 counts; an unread
  // trait fails with -1 without sending.
  return NumberMember(context, kIpPort, TraitHasCellular(context.info) == 1, ipPort, direction);
}

int LatitudeCommand(KivoSerial& context, double* latitude, int direction) {
  return PositionMember(context, "LatitudeCommand", "-lat", "latitude", latitude, direction);
}

int LongitudeCommand(KivoSerial& context, double* longitude, int direction) {
  return PositionMember(context, "LongitudeCommand", "-long", "longitude", longitude, direction);
}

}  // namespace kivo
