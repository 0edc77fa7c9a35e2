// Everything known about the connected device: identity, capabilities and the
// settings a logger keeps. Cleared at every connect and disconnect.
#pragma once

#include <cstdint>

namespace kivo {

constexpr int kDeviceTypeNameChars = 30;
constexpr int kDeviceNameChars = 8;
constexpr int kDeviceVersionTextChars = 20;
constexpr int kDeviceSerialNumberChars = 15;
constexpr int kSensorPorts = 5;

// Settings bits: the request mask of DeviceSettings, its result mask and the valid mask.
enum DeviceSettingBit : uint32_t {
  kSettingName = 0x1,
  kSettingSerialNumber = 0x2,
  kSettingIdentity = 0x4,  // type and firmware version, read only
  kSettingTrait = 0x8,
  kSettingInterval = 0x10,
  kSettingPorts = 0x20,
  kSettingPadcRate = 0x40,
  kSettingDeviceId = 0x80,
  kSettingDataParameter = 0x100,
  kSettingRadioMode = 0x200,
  kSettingRadioChannel = 0x400,
  kSettingRadioSubChannel = 0x800,
  kSettingRadioVersion = 0x1000,
  kSettingPortDepths = 0x2000,
  kSettingSiteName = 0x4000,
  kSettingLatitude = 0x8000,
  kSettingLongitude = 0x10000,
  kSettingTimeZone = 0x20000,
  kSettingApn = 0x40000,
  kSettingApnUser = 0x80000,
  kSettingApnPassword = 0x100000,
  kSettingHost = 0x200000,
  kSettingAuthKey = 0x400000,
  kSettingIpPort = 0x800000,
  kSettingReportMode = 0x1000000,
  kSettingAdc30 = 0x2000000,
  kSettingAdc15 = 0x4000000,
  kSettingBuildNumber = 0x8000000,
};

// Capability bits of a device type and firmware.
enum DeviceCapability : uint32_t {
  kCapChangeBaud = 0x1,
};

struct DeviceInfo {
  uint32_t validMask = 0;
  uint32_t capabilities = 0;
  uint8_t deviceType = 0;
  char deviceTypeName[kDeviceTypeNameChars + 1] = {};
  uint8_t newFirmware = 0;  // the device answers "get -ver\r"
  char deviceId[kDeviceNameChars + 1] = {};
  char deviceName[kDeviceNameChars + 1] = {};
  char serialNumber[kDeviceSerialNumberChars + 1] = {};
  char versionText[kDeviceVersionTextChars + 1] = {};
  int32_t firmwareVersion = 0;  // major * 100 + minor * 10 + patch
  uint32_t trait = 0;
  char buildNumber[16 + 1] = {};
  int32_t measurementInterval = 0;
  uint8_t ports[kSensorPorts] = {};
  uint8_t portDepths[kSensorPorts] = {};
  int32_t padcRate = 0;
  uint32_t capacity = 0;
  char siteName[25 + 1] = {};
  double latitude = 0;
  double longitude = 0;
  int32_t timeZone = 0;  // quarter hours
  uint8_t adc30First[kSensorPorts] = {};
  uint8_t adc30Second[kSensorPorts] = {};
  uint8_t adc15First[kSensorPorts] = {};
  uint8_t adc15Second[kSensorPorts] = {};
  int32_t dataParameter = 0;
  int32_t reportMode = 0;
  int32_t radioMode = 0;
  int32_t radioChannel = 0;
  int32_t radioSubChannel = 0;
  char radioVersion[8 + 1] = {};
  char apn[35 + 1] = {};
  char apnUser[35 + 1] = {};
  char apnPassword[35 + 1] = {};
  char authKey[32 + 1] = {};
  char host[63 + 1] = {};
  int32_t ipPort = 0;
};

}  // namespace kivo
