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

constexpr int32_t kLastOldVersionWithoutPadc = 164;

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

// ---- checking values ----

bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Text the device protocol can carry: printable ASCII without the prompt, a
// question mark or the words a device refuses with (its reply would be misread).
bool CheckText(const std::string& text, std::size_t most, bool blanks, std::string* error) {
  if (text.empty()) return Fail(error, "must not be empty");
  if (text.size() > most) {
    return Fail(error, "is longer than " + std::to_string(most) + " characters");
  }
  for (char c : text) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (code < 0x20 || code > 0x7E) return Fail(error, "may hold only printable ASCII characters");
    if (c == ' ' && !blanks) return Fail(error, "may not contain blanks");
    if (c == '?' || c == '>') return Fail(error, std::string("may not contain \"") + c + "\"");
  }
  if (text.find("ERROR") != std::string::npos || text.find("Unsupported") != std::string::npos) {
    return Fail(error, "may not contain \"ERROR\" or \"Unsupported\"");
  }
  return true;
}

bool StoreText(const std::string& text, char* field, std::size_t most, bool blanks,
               std::string* error) {
  if (!CheckText(text, most, blanks, error)) return false;
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

bool ParseInteger(const std::string& text, long lowest, long highest, long* value,
                  std::string* error) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || *value < lowest || *value > highest) {
    return Fail(error, "must be a whole number from " + std::to_string(lowest) + " to " +
                           std::to_string(highest));
  }
  return true;
}

bool StoreInteger(const std::string& text, long lowest, long highest, int32_t* field,
                  std::string* error) {
  long value = 0;
  if (!ParseInteger(text, lowest, highest, &value, error)) return false;
  *field = static_cast<int32_t>(value);
  return true;
}

// Numbers separated by commas or blanks, each from `lowest` to `highest`.
bool ParseList(const std::string& text, std::size_t count, long lowest, long highest,
               std::vector<long>* values, std::string* error) {
  values->clear();
  std::string spaced = text;
  for (char& c : spaced) {
    if (c == ',') c = ' ';
  }
  std::istringstream items(spaced);
  std::string item;
  bool ok = true;
  while (ok && items >> item) {
    long value = 0;
    std::string ignored;
    ok = ParseInteger(item, lowest, highest, &value, &ignored);
    values->push_back(value);
  }
  if (!ok || values->size() != count) {
    return Fail(error, "must be " + std::to_string(count) + " whole numbers from " +
                           std::to_string(lowest) + " to " + std::to_string(highest) +
                           ", separated by commas");
  }
  return true;
}

bool StoreFive(const std::string& text, uint8_t* field, std::string* error) {
  std::vector<long> values;
  if (!ParseList(text, kSensorPorts, 0, 255, &values, error)) return false;
  for (int i = 0; i < kSensorPorts; ++i) field[i] = static_cast<uint8_t>(values[i]);
  return true;
}

// Ten factors, the pairs of the five ports in turn: first, second, first, second...
bool StoreFactors(const std::string& text, uint8_t* first, uint8_t* second, std::string* error) {
  std::vector<long> values;
  if (!ParseList(text, 2 * kSensorPorts, 1, 254, &values, error)) return false;
  for (int i = 0; i < kSensorPorts; ++i) {
    first[i] = static_cast<uint8_t>(values[2 * i]);
    second[i] = static_cast<uint8_t>(values[2 * i + 1]);
  }
  return true;
}

bool StoreDegrees(const std::string& text, double limit, double* field, std::string* error) {
  if (text == "none") {
    *field = 0;  // the device then holds none
    return true;
  }
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < -limit || value > limit) {
    char message[96];
    std::snprintf(message, sizeof message, "must be degrees from %.0f to %.0f, or none", -limit,
                  limit);
    return Fail(error, message);
  }
  *field = value;
  return true;
}

// "local", or an offset from UTC such as +01:00, -05:30 or +2, in quarter hours.
bool StoreTimeZone(const std::string& text, int32_t* field, std::string* error) {
  if (text == "local") {
    *field = -2;
    return true;
  }
  const std::string wrong =
      "must be local or an offset from UTC in quarter hours, such as +01:00 or -05:30";
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return Fail(error, wrong);
  int hours = 0;
  int minutes = 0;
  char end = 0;
  const int fields = std::sscanf(text.c_str() + 1, "%2d:%2d%c", &hours, &minutes, &end);
  const bool digitsOnly = text.find_first_not_of("0123456789:", 1) == std::string::npos;
  if (!digitsOnly || fields < 1 || fields > 2 ||
      (fields == 1 && text.find(':') != std::string::npos) || minutes % 15 != 0 || minutes >= 60) {
    return Fail(error, wrong);
  }
  int quarters = hours * 4 + minutes / 15;
  if (text[0] == '-') quarters = -quarters;
  if (quarters < -48 || quarters > 56) return Fail(error, "must lie between -12:00 and +14:00");
  *field = quarters;
  return true;
}

// The five sensor ports' values: "1,2,3,0,0".
std::string PortValuesText(const uint8_t* values, const char* separator) {
  std::string text;
  for (int i = 0; i < kSensorPorts; ++i) {
    if (i > 0) text += separator;
    text += std::to_string(values[i]);
  }
  return text;
}

// The ports' ADC factor pairs in turn: "first1,second1,first2,...".
std::string AdcFactorsText(const uint8_t* first, const uint8_t* second,
                           const char* separator) {
  std::string text;
  for (int i = 0; i < kSensorPorts; ++i) {
    if (i > 0) text += separator;
    text += std::to_string(first[i]) + separator + std::to_string(second[i]);
  }
  return text;
}

std::string Degrees(double value, bool sign) {
  char text[32];
  std::snprintf(text, sizeof text, sign ? "%+.5f" : "%.5f", value);
  return text;
}

// An offset from UTC in quarter hours as "+01:00".
std::string TimeZoneText(int32_t quarters) {
  char text[16];
  const int minutes = std::abs(quarters) * 15;
  std::snprintf(text, sizeof text, "%c%02d:%02d", quarters < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::string Trait(const DeviceInfo& info) {
  std::string text;
  if (TraitHasRadio(info) == 1) text = "radio";
  if (TraitHasCellular(info) == 1) text += text.empty() ? "cellular" : ", cellular";
  return text.empty() ? "none" : text;
}

}  // namespace

const SettingName* AllSettingNames(int* count) {
  *count = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  return kNames;
}

const SettingName* FindSettingName(const std::string& name) {
  for (const SettingName& s : kNames) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

bool ParseSettingValue(const SettingName& setting, const std::string& text, DeviceInfo& e,
                       std::string* error) {
  switch (setting.bit) {
    case kSettingName: {
      KivoSerial scratch;  // the name rules need no connection
      if (CheckDeviceName(scratch, text.c_str()) < 0) {
        return Fail(error,
                    "must be 1 to 8 characters without blanks or ? \\ \" / < > * | : ; , and not "
                    "a command word");
      }
      return StoreText(text, e.deviceName, kDeviceNameChars, false, error);
    }
    case kSettingDeviceId:
      return StoreText(text, e.deviceId, kDeviceIdChars, false, error);
    case kSettingReportMode:
      return StoreInteger(text, 0, 255, &e.reportMode, error);
    case kSettingPortDepths:
      return StoreFive(text, e.portDepths, error);
    case kSettingLatitude:
      return StoreDegrees(text, 90, &e.latitude, error);
    case kSettingLongitude:
      return StoreDegrees(text, 180, &e.longitude, error);
    case kSettingTimeZone:
      return StoreTimeZone(text, &e.timeZone, error);
    case kSettingSiteName:
      return StoreText(text, e.siteName, kSiteNameChars, true, error);
    case kSettingSerialNumber:
      return StoreText(text, e.serialNumber, kDeviceSerialNumberChars, false, error);
    case kSettingInterval:
      return StoreInteger(text, 0, 86400, &e.measurementInterval, error);
    case kSettingPadcRate:
      return StoreInteger(text, 0, 100000, &e.padcRate, error);
    case kSettingPorts:
      return StoreFive(text, e.ports, error);
    case kSettingRadioMode:
      return StoreInteger(text, 0, 255, &e.radioMode, error);
    case kSettingRadioChannel:
      return StoreInteger(text, 0, 6, &e.radioChannel, error);
    case kSettingRadioSubChannel:
      return StoreInteger(text, 0, 65535, &e.radioSubChannel, error);
    case kSettingDataParameter:
      return StoreInteger(text, -32768, 32767, &e.dataParameter, error);
    case kSettingBuildNumber:
      return StoreText(text, e.buildNumber, kBuildNumberChars, false, error);
    case kSettingAdc30:
      return StoreFactors(text, e.adc30First, e.adc30Second, error);
    case kSettingAdc15:
      return StoreFactors(text, e.adc15First, e.adc15Second, error);
    case kSettingApn:
      return StoreText(text, e.apn, kApnChars, false, error);
    case kSettingApnUser:
      return StoreText(text, e.apnUser, kApnChars, false, error);
    case kSettingApnPassword:
      return StoreText(text, e.apnPassword, kApnChars, false, error);
    case kSettingAuthKey:
      if (text.size() != kAuthKeyChars ||
          text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return Fail(error, "must be 32 hexadecimal digits");
      }
      return StoreText(text, e.authKey, kAuthKeyChars, false, error);
    case kSettingHost:
      return StoreText(text, e.host, kHostChars, false, error);
    case kSettingIpPort:
      return StoreInteger(text, 0, 65535, &e.ipPort, error);
  }
  return Fail(error, "cannot be written");
}

void CopySettingField(uint32_t bit, const DeviceInfo& from, DeviceInfo& to) {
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
      return caps & kCapLoggerSettings;
    case kSettingLatitude:
    case kSettingLongitude:
      return caps & kCapPosition;
    case kSettingInterval:
      return caps & kCapInterval;
    case kSettingPadcRate:
      return (caps & kCapInterval) &&
             (info.newFirmware || info.firmwareVersion > kLastOldVersionWithoutPadc);
    case kSettingPorts:
      return caps & kCapPorts;
    case kSettingRadioMode:
      return caps & kCapRadioMode;
    case kSettingRadioChannel:
    case kSettingRadioSubChannel:
    case kSettingRadioVersion:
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
      return TraitHasCellular(info) == 1;
  }
  return false;
}

std::string SettingText(uint32_t bit, const DeviceInfo& i) {
  switch (bit) {
    case kSettingName:
      return i.deviceName;
    case kSettingDeviceId:
      return i.deviceId;
    case kSettingReportMode:
      return std::to_string(i.reportMode);
    case kSettingPortDepths:
      return PortValuesText(i.portDepths, ",");
    case kSettingLatitude:
      return i.latitude == 0 ? "none" : Degrees(i.latitude, true);
    case kSettingLongitude:
      return i.longitude == 0 ? "none" : Degrees(i.longitude, true);
    case kSettingTimeZone:
      return TimeZoneText(i.timeZone);
    case kSettingSiteName:
      return i.siteName;
    case kSettingSerialNumber:
      return i.serialNumber;
    case kSettingInterval:
      return std::to_string(i.measurementInterval) + " s";
    case kSettingPadcRate:
      return std::to_string(i.padcRate) + " Hz";
    case kSettingPorts:
      return PortValuesText(i.ports, ",");
    case kSettingTrait:
      return Trait(i);
    case kSettingRadioMode:
      return std::to_string(i.radioMode);
    case kSettingRadioChannel:
      return std::to_string(i.radioChannel);
    case kSettingRadioSubChannel:
      return std::to_string(i.radioSubChannel);
    case kSettingRadioVersion:
      return i.radioVersion;
    case kSettingDataParameter:
      return std::to_string(i.dataParameter);
    case kSettingBuildNumber:
      return i.buildNumber;
    case kSettingAdc30:
      return AdcFactorsText(i.adc30First, i.adc30Second, ",");
    case kSettingAdc15:
      return AdcFactorsText(i.adc15First, i.adc15Second, ",");
    case kSettingApn:
      return i.apn;
    case kSettingApnUser:
      return i.apnUser;
    case kSettingApnPassword:
      return i.apnPassword;
    case kSettingAuthKey:
      return i.authKey;
    case kSettingHost:
      return i.host;
    case kSettingIpPort:
      return std::to_string(i.ipPort);
  }
  return {};
}

Json SettingJson(uint32_t bit, const DeviceInfo& i) {
  const auto five = [](const uint8_t* values) {
    return Json(std::vector<int>(values, values + kSensorPorts));
  };
  const auto factors = [](const uint8_t* first, const uint8_t* second) {
    Json list = Json::array();
    for (int p = 0; p < kSensorPorts; ++p) list.insert(list.end(), {first[p], second[p]});
    return list;
  };
  // Degrees as the table shows them: five decimals.
  const auto degrees = [](double value) { return Json(std::round(value * 1e5) / 1e5); };
  switch (bit) {
    case kSettingReportMode:
      return i.reportMode;
    case kSettingPortDepths:
      return five(i.portDepths);
    case kSettingLatitude:
      return i.latitude == 0 ? Json() : degrees(i.latitude);
    case kSettingLongitude:
      return i.longitude == 0 ? Json() : degrees(i.longitude);
    case kSettingTimeZone:
      return TimeZoneText(i.timeZone);
    case kSettingInterval:
      return i.measurementInterval;
    case kSettingPadcRate:
      return i.padcRate;
    case kSettingPorts:
      return five(i.ports);
    case kSettingRadioMode:
      return i.radioMode;
    case kSettingRadioChannel:
      return i.radioChannel;
    case kSettingRadioSubChannel:
      return i.radioSubChannel;
    case kSettingDataParameter:
      return i.dataParameter;
    case kSettingAdc30:
      return factors(i.adc30First, i.adc30Second);
    case kSettingAdc15:
      return factors(i.adc15First, i.adc15Second);
    case kSettingIpPort:
      return i.ipPort;
  }
  return SettingText(bit, i);
}

}  // namespace kivo::cli
