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

constexpr uint32_t kRadioSettingBits =
    kSettingRadioChannel | kSettingRadioSubChannel | kSettingRadioVersion;

// Capability bits of a device type and firmware.
enum DeviceCapability : uint32_t {
  kCapChangeBaud = 0x1,
  kCapInterval = 0x10,        // measurement interval and PADC rate
  kCapPorts = 0x20,           // port configuration
  kCapTraitRead = 0x40,       // the device answers "get -trait\r"
  kCapRadio = 0x100,          // radio module commands, trait-based radio handling
  kCapRadioMode = 0x200,      // radio mode
  kCapCalibration = 0x10000,  // "-adc30" and "-adc15" calibration factors
  kCapDataParameter = 0x20000,
  kCapBuildNumber = 0x40000,
  kCapShortCalibration = 0x100000,  // calibration factors in the three-number form
  kCapLoggerSettings = 0x1000000,   // device ID, report mode, depths, site, time zone, trait write
  kCapPosition = 0x4000000,         // latitude and longitude
};

// The trait word: kTraitRead marks it as read; the low 8 bits are the trait bits as
// the host sees them (the device stores their complement).
constexpr uint32_t kTraitRead = 0x4000;
constexpr uint32_t kTraitRadio = 0x1;     // a radio module is fitted
constexpr uint32_t kTraitCellular = 0x8;  // on a Tuvar: a cellular modem is fitted

constexpr int kDeviceIdChars = 8;
constexpr int kBuildNumberChars = 16;
constexpr int kSiteNameChars = 25;
constexpr int kRadioVersionChars = 8;
constexpr int kApnChars = 35;
constexpr int kAuthKeyChars = 32;
constexpr int kHostChars = 63;

struct DeviceInfo {
  uint32_t validMask = 0;
  uint32_t capabilities = 0;
  uint8_t deviceType = 0;
  char deviceTypeName[kDeviceTypeNameChars + 1] = {};
  uint8_t newFirmware = 0;  // the device answers "get -ver\r"
  char deviceId[kDeviceIdChars + 1] = {};
  char deviceName[kDeviceNameChars + 1] = {};
  char serialNumber[kDeviceSerialNumberChars + 1] = {};
  char versionText[kDeviceVersionTextChars + 1] = {};
  int32_t firmwareVersion = 0;  // major * 100 + minor * 10 + patch
  uint32_t trait = 0;
  char buildNumber[kBuildNumberChars + 1] = {};
  int32_t measurementInterval = 0;  // -1 after a failed "show\r" read
  uint8_t ports[kSensorPorts] = {};
  uint8_t portDepths[kSensorPorts] = {};  // 255: the device has no depth setting
  int32_t padcRate = 0;                   // Hz; -1 when the device has none
  uint32_t capacity = 0;
  char siteName[kSiteNameChars + 1] = {};
  double latitude = 0;  // degrees; 0 means not set
  double longitude = 0;
  int32_t timeZone = 0;  // quarter hours; -2 on a write: this computer's own zone
  uint8_t adc30First[kSensorPorts] = {};
  uint8_t adc30Second[kSensorPorts] = {};
  uint8_t adc15First[kSensorPorts] = {};
  uint8_t adc15Second[kSensorPorts] = {};
  int32_t dataParameter = 0;
  int32_t reportMode = 0;
  int32_t radioMode = 0;
  int32_t radioChannel = 0;                        // 0 to 6
  int32_t radioSubChannel = 0;                     // 0 to 65535
  char radioVersion[kRadioVersionChars + 1] = {};  // four hexadecimal digits when valid
  char apn[kApnChars + 1] = {};
  char apnUser[kApnChars + 1] = {};
  char apnPassword[kApnChars + 1] = {};
  char authKey[kAuthKeyChars + 1] = {};  // 32 hexadecimal digits
  char host[kHostChars + 1] = {};
  int32_t ipPort = 0;
};

}  // namespace kivo
