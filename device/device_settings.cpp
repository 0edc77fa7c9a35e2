#include "device/device_settings.h"

#include <optional>

#include "device/connect_params.h"
#include "device/device_connection.h"
#include "device/device_identification.h"
#include "device/device_info.h"
#include "device/device_log.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kAfterFailurePauseMs = 100;
constexpr uint32_t kRadioBits =
    kSettingRadioChannel | kSettingRadioSubChannel | kSettingRadioVersion;
// What an old-firmware logger reports through "show\r".
constexpr uint32_t kShowReadable =
    kSettingName | kSettingIdentity | kSettingInterval | kSettingRadioMode;
constexpr uint32_t kShowTaken = kShowReadable | kSettingSerialNumber;

bool IdentityKnown(const DeviceInfo& info) {
  return info.versionText[0] != '\0' && info.firmwareVersion > 0;
}

bool StopsTheEngine(int result) {
  return result == -32 || result == -33 || result == -36;
}

// One pass of the member order: handles the first pending setting that has a member,
// moves its bits from `pending` (and on success into `done`) and returns the
// member's result; returns nullopt when no pending bit has a member.
std::optional<int> RunNextMember(KivoSerial& context, int direction, uint32_t& pending,
                                 uint32_t& done) {
  DeviceInfo& info = context.info;
  if (pending & kSettingIdentity) {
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
    if (result == -13) return result;
    if (info.newFirmware) {
      pending &= ~kSettingIdentity;
      if (result > 0) done |= kSettingIdentity;
    } else {
      pending &= ~kShowTaken;
      if (result > 0) done |= kShowReadable;
    }
    return result;
  }
  if (direction == kSettingsRead && !info.newFirmware &&
      (pending & (kSettingName | kSettingInterval | kSettingRadioMode))) {
    int result = ParseShowCommand(context);
    pending &= ~(kSettingName | kSettingSerialNumber | kSettingInterval | kSettingRadioMode);
    if (result > 0) done |= kShowReadable;
    return result;
  }
  // Members for the one-setting commands of the data loggers come here, in order:
  // name, device ID, report mode, port depths, latitude, longitude, time zone, site
  // name, serial number, measurement interval, PADC rate, ports, trait, radio mode,
  // radio module, data parameter, build number, "-adc30", "-adc15", APN, APN user,
  // APN password, authkey, host, IP port.
  return std::nullopt;
}

}  // namespace

int DeviceSettings(KivoSerial& context, DeviceInfo* record, uint32_t* mask, int direction) {
  if (record == nullptr || mask == nullptr) return -10;
  if (direction != kSettingsRead && direction != kSettingsWrite) return -11;

  const uint32_t requested = *mask;
  uint32_t pending = requested;
  uint32_t done = 0;
  if (direction == kSettingsWrite) {
    context.info = *record;
  } else if (context.info.firmwareVersion != 0) {
    done |= kSettingIdentity;
  } else {
    pending |= kSettingIdentity;
  }
  if (direction == kSettingsRead && (pending & kRadioBits) &&
      !(context.info.validMask & kSettingTrait)) {
    pending |= kSettingTrait;
  }

  int result = 1;
  int last = 1;  // result of the member that ran last
  std::optional<uint32_t> savedPending;
  int savedResult = 1;
  uint32_t relogins = 0;
  for (;;) {
    if (StopsTheEngine(last)) {
      result = last;
      break;
    }
    bool resumeAfterLogin = false;
    if (last < 0) {
      result = -35;
      PumpDelay(kAfterFailurePauseMs);
    }
    if (last == -21) {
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
      if (pending == 0 || (savedPending && pending == *savedPending)) break;
      savedPending = pending;
      savedResult = result;
      relogins = 0;
    }

    std::optional<int> member = RunNextMember(context, direction, pending, done);
    if (!member) break;  // nothing left that a member can take
    last = *member;
    if (last == -13) {
      DeviceLog(context, kLogVerbose, "DeviceSettings: old Vaultline model 007 not supported");
      return -13;
    }
  }

  if (done == 0 && result == 1 && requested != 0) result = -1;
  *mask = done;
  if (direction == kSettingsRead) {
    context.info.validMask |= done;
    *record = context.info;
  }
  return result;
}

}  // namespace kivo
