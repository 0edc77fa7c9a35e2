/*
 * Holds the table of logger setting names and the helpers keyed on its bits: lookup by name,
 * copying one setting's fields between DeviceInfo records, and deciding from a device's capability
 * bits, firmware version and trait whether it offers a setting. Each row's bit is the value
 * CopySettingField, DeviceHasSetting, ParseSettingValue, SettingText and SettingJson switch on, so
 * a new setting needs a row here and a case in each of them. The order of rows is the order
 * AllSettingNames hands out.
 */
#include "cli/device_setting_names.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "device/device_info.h"
#include "device/device_name.h"
#include "device/kivo_serial.h"
#include "device/setting_commands.h"

namespace kivo::cli {
namespace {

// Devices that do not report new firmware offer padc-rate only above this version number.
constexpr int32_t kLastOldVersionWithoutPadc = 164;

// Each row is name, bit, writable, secret. Only trait and radio-version are marked not writable,
// and ParseSettingValue has no case for either, so they fail with "cannot be written";
// apn-password and authkey are the two secret rows.
constexpr SettingName kNames[] = {
    {"name", kSettingName, true, false},
    {"device-id", kSettingDeviceId, true, false},
    {"report-mode", kSettingReportMode, true, false},
    {"depths", kSettingPortDepths, true, false},
    {"latitude", kSettingLatitude, true, false},
    {"longitude", kSettingLongitude, true, false},
    {"time-zone", kSettingTimeZone, true, false},
    {"site", kSettingSiteName, true, false},
    {"serial-number", kSettingSerialNumber, true, false},
    {"measurement-interval", kSettingInterval, true, false},
    {"padc-rate", kSettingPadcRate, true, false},
    {"ports", kSettingPorts, true, false},
    {"trait", kSettingTrait, false, false},
    {"radio-mode", kSettingRadioMode, true, false},
    {"radio-channel", kSettingRadioChannel, true, false},
    {"radio-sub-channel", kSettingRadioSubChannel, true, false},
    {"radio-version", kSettingRadioVersion, false, false},
    {"data-parameter", kSettingDataParameter, true, false},
    {"build", kSettingBuildNumber, true, false},
    {"adc30", kSettingAdc30, true, false},
    {"adc15", kSettingAdc15, true, false},
    {"apn", kSettingApn, true, false},
    {"apn-user", kSettingApnUser, true, false},
    {"apn-password", kSettingApnPassword, true, true},
    {"authkey", kSettingAuthKey, true, true},
    {"host", kSettingHost, true, false},
    {"ip-port", kSettingIpPort, true, false},
};

}  // namespace

// The count comes from the array's size, so adding a row needs no change here; the returned
// pointer stays valid for the whole run, as the table has static storage.
const SettingName* AllSettingNames(int* count) {
  *count = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  return kNames;
}

// Linear search with exact, case-sensitive comparison; the names in the table are distinct, so the
// first match is the only one, and "Site" finds nothing and gives null.
const SettingName* FindSettingName(const std::string& name) {
  for (const SettingName& s : kNames) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

// Copies one setting's fields and nothing else. Text fields copy the whole fixed buffer,
// terminator and any bytes after it included; adc30 and adc15 copy both factor arrays. Trait,
// radio-version and any unknown bit match no case and leave `to` untouched.
void CopySettingField(uint32_t bit, const DeviceInfo& from, DeviceInfo& to) {
  // Copies `bytes` whatever the string's length, so it is only used with the same fixed-size field
  // on both records.
  auto text = [](const char* source, char* target, std::size_t bytes) {
    std::memcpy(target, source, bytes);
  };
  switch (bit) {
    case kSettingName:
      text(from.deviceName, to.deviceName, sizeof to.deviceName);
      break;
    case kSettingDeviceId:
      text(from.deviceId, to.deviceId, sizeof to.deviceId);
      break;
    case kSettingReportMode:
      to.reportMode = from.reportMode;
      break;
    case kSettingPortDepths:
      std::memcpy(to.portDepths, from.portDepths, sizeof to.portDepths);
      break;
    case kSettingLatitude:
      to.latitude = from.latitude;
      break;
    case kSettingLongitude:
      to.longitude = from.longitude;
      break;
    case kSettingTimeZone:
      to.timeZone = from.timeZone;
      break;
    case kSettingSiteName:
      text(from.siteName, to.siteName, sizeof to.siteName);
      break;
    case kSettingSerialNumber:
      text(from.serialNumber, to.serialNumber, sizeof to.serialNumber);
      break;
    case kSettingInterval:
      to.measurementInterval = from.measurementInterval;
      break;
    case kSettingPadcRate:
      to.padcRate = from.padcRate;
      break;
    case kSettingPorts:
      std::memcpy(to.ports, from.ports, sizeof to.ports);
      break;
    case kSettingRadioMode:
      to.radioMode = from.radioMode;
      break;
    case kSettingRadioChannel:
      to.radioChannel = from.radioChannel;
      break;
    case kSettingRadioSubChannel:
      to.radioSubChannel = from.radioSubChannel;
      break;
    case kSettingDataParameter:
      to.dataParameter = from.dataParameter;
      break;
    case kSettingBuildNumber:
      text(from.buildNumber, to.buildNumber, sizeof to.buildNumber);
      break;
    case kSettingAdc30:
      std::memcpy(to.adc30First, from.adc30First, sizeof to.adc30First);
      std::memcpy(to.adc30Second, from.adc30Second, sizeof to.adc30Second);
      break;
    case kSettingAdc15:
      std::memcpy(to.adc15First, from.adc15First, sizeof to.adc15First);
      std::memcpy(to.adc15Second, from.adc15Second, sizeof to.adc15Second);
      break;
    case kSettingApn:
      text(from.apn, to.apn, sizeof to.apn);
      break;
    case kSettingApnUser:
      text(from.apnUser, to.apnUser, sizeof to.apnUser);
      break;
    case kSettingApnPassword:
      text(from.apnPassword, to.apnPassword, sizeof to.apnPassword);
      break;
    case kSettingAuthKey:
      text(from.authKey, to.authKey, sizeof to.authKey);
      break;
    case kSettingHost:
      text(from.host, to.host, sizeof to.host);
      break;
    case kSettingIpPort:
      to.ipPort = from.ipPort;
      break;
  }
}

// Answers from the capability bits, with firmware and trait checks on top; name and trait are
// always present, and any bit not listed gives false.
bool DeviceHasSetting(uint32_t bit, const DeviceInfo& info) {
  const uint32_t caps = info.capabilities;
  switch (bit) {
    case kSettingName:
    case kSettingTrait:
      return true;
    case kSettingSerialNumber:  // old firmware shows no serial number
      return info.newFirmware;
    case kSettingDeviceId:
    case kSettingReportMode:
    case kSettingPortDepths:
    case kSettingTimeZone:
    case kSettingSiteName:
      // The masked capability converts to bool, so any set bit in the mask counts.
      return caps & kCapLoggerSettings;
    case kSettingLatitude:
    case kSettingLongitude:
      return caps & kCapPosition;
    case kSettingInterval:
      return caps & kCapInterval;
    case kSettingPadcRate:
      // Needs the interval capability and either new firmware or a version above 164: version 164
      // without new firmware gives false, 165 gives true.
      return (caps & kCapInterval) &&
             (info.newFirmware || info.firmwareVersion > kLastOldVersionWithoutPadc);
    case kSettingPorts:
      return caps & kCapPorts;
    case kSettingRadioMode:
      return caps & kCapRadioMode;
    case kSettingRadioChannel:
    case kSettingRadioSubChannel:
    case kSettingRadioVersion:
      // Any nonzero TraitHasRadio result counts here, whereas the cellular settings below require
      // exactly 1.
      return (caps & kCapRadio) && TraitHasRadio(info) != 0;
    case kSettingDataParameter:
      return caps & kCapDataParameter;
    case kSettingBuildNumber:
      return caps & kCapBuildNumber;
    case kSettingAdc30:
    case kSettingAdc15:
      return caps & kCapCalibration;
    case kSettingApn:
    case kSettingApnUser:
    case kSettingApnPassword:
    case kSettingAuthKey:
    case kSettingHost:
    case kSettingIpPort:
      // The cellular settings depend on the trait alone, not on any capability bit.
      return TraitHasCellular(info) == 1;
  }
  return false;
}

}  // namespace kivo::cli
