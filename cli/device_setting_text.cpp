// A logger's setting values as the table and the JSON show them.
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

// The five sensor ports' values: "1,2,3,0,0".
std::string PortValuesText(const uint8_t* values, const char* separator) {
  std::string text;
  // Reads exactly kSensorPorts entries, so `values` must hold at least that many.
  for (int i = 0; i < kSensorPorts; ++i) {
    if (i > 0) text += separator;
    text += std::to_string(values[i]);
  }
  return text;
}

// The ports' ADC factor pairs in turn: "first1,second1,first2,...".
std::string AdcFactorsText(const uint8_t* first, const uint8_t* second, const char* separator) {
  std::string text;
  for (int i = 0; i < kSensorPorts; ++i) {
    if (i > 0) text += separator;
    // Each port's pair is joined by the same separator as the ports, giving one flat list of 2 *
    // kSensorPorts numbers with nothing marking the pairs: ports (10,20) and (30,40) begin
    // "10,20,30,40".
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
  // Works on the magnitude and adds the sign on its own, so both halves stay positive: -22
  // quarters is 330 minutes, "-05:30"; 4 quarters is "+01:00".
  const int minutes = std::abs(quarters) * 15;
  std::snprintf(text, sizeof text, "%c%02d:%02d", quarters < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::string Trait(const DeviceInfo& info) {
  std::string text;
  // Only a TraitHasRadio result of exactly 1 names the radio here; a device with both shows
  // "radio, cellular", one with neither shows "none".
  if (TraitHasRadio(info) == 1) text = "radio";
  if (TraitHasCellular(info) == 1) text += text.empty() ? "cellular" : ", cellular";
  return text.empty() ? "none" : text;
}

}  // namespace

// Formats the stored field for the bit; text fields come back up to their first zero byte. A
// latitude or longitude of exactly 0 shows as "none", the value StoreDegrees keeps for "none".
// Unknown bits give an empty string.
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
      // The interval is kept in seconds and the pADC rate in hertz, so the unit is added for the
      // table only.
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

// Numeric settings become JSON numbers and the port lists arrays of kSensorPorts numbers, so a
// reader need not parse the table text; the time zone keeps its "+01:00" text.
Json SettingJson(uint32_t bit, const DeviceInfo& i) {
  const auto five = [](const uint8_t* values) {
    return Json(std::vector<int>(values, values + kSensorPorts));
  };
  const auto factors = [](const uint8_t* first, const uint8_t* second) {
    Json list = Json::array();
    // Each port adds its first and then its second factor, in port order.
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
      // An exact 0 becomes JSON null, the counterpart of "none" in the table.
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
  // Text settings and any bit without a case above take the table's text as a JSON string.
  return SettingText(bit, i);
}

}  // namespace kivo::cli
