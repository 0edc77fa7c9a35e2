/*
 * Drives a settings read or write as a loop of members. DeviceSettings keeps a `pending` and a
 * `done` bit mask. On each pass RunNextMember takes the first pending setting in the fixed order,
 * runs its command and moves its bits, and RecordResults then stores a per-bit outcome in
 * context.settingResults. Results decide how the loop goes on: -32, -33 and -36 end it, -21 leads
 * to a fresh login that re-queues the failed member's bits, and any other failure pauses and marks
 * the overall result -35. A read works on context.info and copies it out at the end; a write first
 * loads context.info from the caller's record.
 */
#include "device/device_settings.h"

#include <optional>

#include "device/connect_params.h"
#include "device/device_connection.h"
#include "device/device_identification.h"
#include "device/device_info.h"
#include "device/device_log.h"
#include "device/kivo_serial.h"
#include "device/radio_module.h"
#include "device/setting_commands.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// The pause taken before the next member whenever the previous member failed.
constexpr uint32_t kAfterFailurePauseMs = 100;
constexpr uint32_t kRadioBits = kRadioSettingBits;
// What an old-firmware logger reports through "show\r".
constexpr uint32_t kShowReadable =
    kSettingName | kSettingIdentity | kSettingInterval | kSettingRadioMode;
// The bits that one old-firmware identity or "show\r" pass removes from `pending`. The serial
// number leaves with them, but that pass never marks it done.
constexpr uint32_t kShowTaken = kShowReadable | kSettingSerialNumber;
// Settings whose earlier value is no longer trusted once a read or write of it failed.
constexpr uint32_t kForgottenOnFailure = kSettingLatitude | kSettingLongitude | kSettingSiteName;

// Identity counts as known only when there is both a version text and a positive firmware version;
// if either is missing, "get -ver\r" is sent again.
bool IdentityKnown(const DeviceInfo& info) {
  return info.versionText[0] != '\0' && info.firmwareVersion > 0;
}

// These results end the whole operation at once and are returned as they are, with no re-login or
// retry.
bool StopsTheEngine(int result) {
  return result == -32 || result == -33 || result == -36;
}

// One pass of the member order: handles the first pending setting that has a member,
// moves its bits from `pending` (and on success into `done`) and returns the
// member's result; returns nullopt when no pending bit has a member.
std::optional<int> RunNextMember(KivoSerial& context, int direction, uint32_t& pending,
                                 uint32_t& done) {
  DeviceInfo& info = context.info;
  // Identity goes first because the new-firmware flag it sets decides, below, between "show\r" and
  // the one-setting members.
  if (pending & kSettingIdentity) {
    // Writing identity does nothing and returns success. The bit leaves `pending` without being
    // marked done, so RecordResults gives it -1.
    if (direction == kSettingsWrite) {
      pending &= ~kSettingIdentity;
      return 1;
    }
    if (IdentityKnown(info)) {
      pending &= ~kSettingIdentity;
      done |= kSettingIdentity;
      return 1;
    }
    int result = VerCommand(context, false);
    // -13 leaves `pending` untouched, and DeviceSettings returns as soon as it sees it.
    if (result == -13) return result;
    if (info.newFirmware) {
      pending &= ~kSettingIdentity;
      if (result > 0) done |= kSettingIdentity;
    } else {
      // On old firmware the version exchange also yields the "show\r" fields, so all those bits
      // leave `pending` together; on success only the readable ones become done.
      pending &= ~kShowTaken;
      if (result > 0) done |= kShowReadable;
    }
    return result;
  }
  // Old firmware reads name, interval and radio mode from one "show\r" page instead of separate
  // commands, and the serial number bit is dropped along with them.
  if (direction == kSettingsRead && !info.newFirmware &&
      (pending & (kSettingName | kSettingInterval | kSettingRadioMode))) {
    int result = ParseShowCommand(context);
    pending &= ~(kSettingName | kSettingSerialNumber | kSettingInterval | kSettingRadioMode);
    if (result > 0) done |= kShowReadable;
    return result;
  }
  // One-setting members, in their fixed order.
  using Member = int (*)(KivoSerial&, DeviceInfo&, int);
  struct Step {
    uint32_t bit;
    Member run;
  };
  // The array order is the order in which commands are sent. Trait comes before the radio block so
  // that a read can consult it through TraitHasRadio.
  static constexpr Step kBefore[] = {
      {kSettingName,
       [](KivoSerial& c, DeviceInfo& i, int d) { return NameCommand(c, i.deviceName, d); }},
      {kSettingDeviceId,
       [](KivoSerial& c, DeviceInfo& i, int d) { return DeviceIDCommand(c, i.deviceId, d); }},
      {kSettingReportMode,
       [](KivoSerial& c, DeviceInfo& i, int d) { return ReportCommand(c, &i.reportMode, d); }},
      {kSettingPortDepths,
       [](KivoSerial& c, DeviceInfo& i, int d) { return DepthCommand(c, i.portDepths, d); }},
      {kSettingLatitude,
       [](KivoSerial& c, DeviceInfo& i, int d) { return LatitudeCommand(c, &i.latitude, d); }},
      {kSettingLongitude,
       [](KivoSerial& c, DeviceInfo& i, int d) { return LongitudeCommand(c, &i.longitude, d); }},
      {kSettingTimeZone,
       [](KivoSerial& c, DeviceInfo& i, int d) { return TimeZoneCommand(c, &i.timeZone, d); }},
      {kSettingSiteName,
       [](KivoSerial& c, DeviceInfo& i, int d) { return SiteCommand(c, i.siteName, d); }},
      {kSettingSerialNumber,
       [](KivoSerial& c, DeviceInfo& i, int d) { return SNCommand(c, i.serialNumber, d); }},
      {kSettingInterval, [](KivoSerial& c, DeviceInfo& i,
                            int d) { return WakeCommand(c, &i.measurementInterval, d); }},
      {kSettingPadcRate,
       [](KivoSerial& c, DeviceInfo& i, int d) { return PADCCommand(c, &i.padcRate, d); }},
      {kSettingPorts,
       [](KivoSerial& c, DeviceInfo& i, int d) { return PortsCommand(c, i.ports, d); }},
      {kSettingTrait,
       [](KivoSerial& c, DeviceInfo& i, int d) { return TraitCommand(c, &i.trait, d); }},
      {kSettingRadioMode,
       [](KivoSerial& c, DeviceInfo& i, int d) { return RmodeCommand(c, &i.radioMode, d); }},
  };
  static constexpr Step kAfter[] = {
      {kSettingDataParameter, [](KivoSerial& c, DeviceInfo& i,
                                 int d) { return DataParameterCommand(c, &i.dataParameter, d); }},
      {kSettingBuildNumber,
       [](KivoSerial& c, DeviceInfo& i, int d) { return KivoBuildCommand(c, i.buildNumber, d); }},
      {kSettingAdc30, [](KivoSerial& c, DeviceInfo& i,
                         int d) { return ADCcalCommand(c, 1, i.adc30First, i.adc30Second, d); }},
      {kSettingAdc15, [](KivoSerial& c, DeviceInfo& i,
                         int d) { return ADCcalCommand(c, 2, i.adc15First, i.adc15Second, d); }},
      {kSettingApn, [](KivoSerial& c, DeviceInfo& i, int d) { return APNCommand(c, i.apn, d); }},
      {kSettingApnUser,
       [](KivoSerial& c, DeviceInfo& i, int d) { return APNUserCommand(c, i.apnUser, d); }},
      {kSettingApnPassword,
       [](KivoSerial& c, DeviceInfo& i, int d) { return APNPasswdCommand(c, i.apnPassword, d); }},
      {kSettingAuthKey,
       [](KivoSerial& c, DeviceInfo& i, int d) { return AuthKeyCommand(c, i.authKey, d); }},
      {kSettingHost, [](KivoSerial& c, DeviceInfo& i, int d) { return HostCommand(c, i.host, d); }},
      {kSettingIpPort,
       [](KivoSerial& c, DeviceInfo& i, int d) { return IPPortCommand(c, &i.ipPort, d); }},
  };
  // The bit is cleared before running, so a failed step is not retried on the next pass. A result
  // of 0 neither marks the bit done nor forgets its stored value.
  auto runStep = [&](const Step& step) {
    pending &= ~step.bit;
    int result = step.run(context, info, direction);
    if (result > 0) done |= step.bit;
    // Only latitude, longitude and site name lose their valid flag on failure; other settings keep
    // their flag.
    if (result < 0) info.validMask &= ~(step.bit & kForgottenOnFailure);
    return result;
  };
  for (const Step& step : kBefore) {
    if (pending & step.bit) return runStep(step);
  }
  // All three radio bits go to one MSRadioCommand call, which reports in `radio` which of them it
  // finished.
  if (pending & kRadioBits) {
    // A read on a device whose trait shows no radio does not ask the module, and the radio bits
    // fail with -23.
    int result = -23;
    if (direction == kSettingsWrite || TraitHasRadio(info) != 0) {
      uint32_t radio = pending;
      result = MSRadioCommand(context, &info.radioChannel, &info.radioSubChannel, info.radioVersion,
                              direction, &radio);
      done |= radio & kRadioBits;
    }
    // Every radio bit leaves `pending`, whether it was finished or not.
    pending &= ~kRadioBits;
    return result;
  }
  for (const Step& step : kAfter) {
    if (pending & step.bit) return runStep(step);
  }
  return std::nullopt;
}

// What became of the bits one member handled: done, or the member's failure (a
// member that did part of its bits failed the rest).
void RecordResults(KivoSerial& context, uint32_t handled, uint32_t done, int result) {
  // Walks all 32 bits; shifting the top bit out gives 0, which ends the loop. Example: an
  // old-firmware identity pass that returns 1 handles the show bits and the serial number, so the
  // readable bits get 1 and the serial number, which is not in done, gets -1.
  for (uint32_t bit = 1; bit != 0; bit <<= 1) {
    if (!(handled & bit)) continue;
    // A partly done member that returns -35 gives its finished bits 1 and its other bits -35.
    context.settingResults[bit] = (done & bit) ? 1 : result < 0 ? result : -1;
  }
}

}  // namespace

int DeviceSettings(KivoSerial& context, DeviceInfo* record, uint32_t* mask, int direction) {
  if (record == nullptr || mask == nullptr) return -10;
  if (direction != kSettingsRead && direction != kSettingsWrite) return -11;

  const uint32_t requested = *mask;
  uint32_t pending = requested;
  // Clears the outcomes left by any earlier call before this call starts.
  context.settingResults.clear();
  uint32_t done = 0;
  // A write takes the caller's record as the device state, so every member sends its value from
  // it.
  if (direction == kSettingsWrite) {
    context.info = *record;
  } else if (context.info.firmwareVersion != 0) {
    done |= kSettingIdentity;
  } else {
    pending |= kSettingIdentity;
  }
  // The radio read needs the trait, so a read with radio bits and no valid trait reads the trait
  // first.
  if (direction == kSettingsRead && (pending & kRadioBits) &&
      !(context.info.validMask & kSettingTrait)) {
    pending |= kSettingTrait;
  }

  int result = 1;
  int last = 1;  // result of the member that ran last
  // Holds the pending mask and result from the start of the last pass that was not a re-login. A
  // successful login restores both, which re-queues the bits of the member that failed. Example:
  // pending is Name|Interval and the name command returns -21, leaving Interval; after the login,
  // pending is Name|Interval again.
  std::optional<uint32_t> savedPending;
  int savedResult = 1;
  uint32_t relogins = 0;
  for (;;) {
    if (StopsTheEngine(last)) {
      result = last;
      break;
    }
    if (context.stopRequested && context.stopRequested()) {
      DeviceLog(context, kLogVerbose, "DeviceSettings stopped on request");
      result = -40;
      break;
    }
    bool resumeAfterLogin = false;
    // Any failure makes the overall result -35 from here on, unless a later step replaces it, and
    // pauses before the next command.
    if (last < 0) {
      result = -35;
      PumpDelay(kAfterFailurePauseMs);
    }
    if (last == -21) {
      // relogins goes back to 0 on every ordinary pass, so a single member can lead to at most
      // `tries` logins in a row. No re-login is tried over a radio link.
      if (relogins >= context.tries || context.params.kind == kRadioLink) {
        result = -21;
        break;
      }
      ++relogins;
      int login = DeviceLogin(context, context.params.loginName, &context.params.baudSelector);
      if (login > 0) {
        DeviceLogTagged(context, kLogVerbose, "******", "DeviceSettings re-connected to device");
        pending = savedPending.value_or(pending);
        result = savedResult;
      } else if (login == -20) {
        result = -21;
        break;
      }
      resumeAfterLogin = true;
    }
    if (!resumeAfterLogin) {
      // Stops when nothing is left, or when an ordinary pass finds `pending` unchanged since the
      // previous ordinary pass.
      if (pending == 0 || (savedPending && pending == *savedPending)) break;
      savedPending = pending;
      savedResult = result;
      relogins = 0;
    }

    const uint32_t before = pending;
    std::optional<int> member = RunNextMember(context, direction, pending, done);
    if (!member) break;  // nothing left that a member can take
    last = *member;
    // The handled bits are the ones this member removed from `pending`.
    RecordResults(context, before & ~pending, done, last);
    if (last == -13) {
      DeviceLog(context, kLogVerbose, "DeviceSettings: old Vaultline model 007 not supported");
      // Returns without writing back `*mask` or the record.
      return -13;
    }
  }

  // A call that asked for something but finished nothing reports -1 rather than success. `done`
  // can hold bits that were not requested, such as identity on a read.
  if (done == 0 && result == 1 && requested != 0) result = -1;
  *mask = done;
  // Only a read refreshes validMask and copies the state out; a write leaves `record` as the
  // caller gave it.
  if (direction == kSettingsRead) {
    context.info.validMask |= done;
    *record = context.info;
  }
  return result;
}

}  // namespace kivo
