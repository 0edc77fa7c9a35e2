// A person's values for a logger's settings: checked as the device would take them
// and stored in a DeviceInfo.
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

// Sets the message and returns false, so each check can end in a single return.
bool Fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Text the device protocol can carry: printable ASCII without the prompt, a
// question mark or the words a device refuses with (its reply would be misread).
bool CheckText(const std::string& text, std::size_t most, bool blanks, std::string* error) {
  // The order of checks picks the message: emptiness, then length, then each character in turn,
  // then the refused words; an over-long "a?b..." reports its length, not the question mark.
  if (text.empty()) return Fail(error, "must not be empty");
  if (text.size() > most) {
    return Fail(error, "is longer than " + std::to_string(most) + " characters");
  }
  for (char c : text) {
    const unsigned char code = static_cast<unsigned char>(c);
    // Control bytes, DEL and every byte of a multi-byte UTF-8 character lie outside 0x20 to 0x7E,
    // so an accented letter is refused here.
    if (code < 0x20 || code > 0x7E) return Fail(error, "may hold only printable ASCII characters");
    if (c == ' ' && !blanks) return Fail(error, "may not contain blanks");
    if (c == '?' || c == '>') return Fail(error, std::string("may not contain \"") + c + "\"");
  }
  // The match is case-sensitive: "error" in lower case passes.
  if (text.find("ERROR") != std::string::npos || text.find("Unsupported") != std::string::npos) {
    return Fail(error, "may not contain \"ERROR\" or \"Unsupported\"");
  }
  return true;
}

bool StoreText(const std::string& text, char* field, std::size_t most, bool blanks,
               std::string* error) {
  if (!CheckText(text, most, blanks, error)) return false;
  // Copies the terminator as well, so `field` must have room for `most` + 1 bytes; CheckText has
  // already limited the text to `most`.
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

bool ParseInteger(const std::string& text, long lowest, long highest, long* value,
                  std::string* error) {
  char* end = nullptr;
  // errno is cleared first so an out-of-range strtol, which sets ERANGE, can be told apart from a
  // valid extreme value.
  errno = 0;
  *value = std::strtol(text.c_str(), &end, 10);
  // Empty text, trailing characters and out-of-range values all fail; strtol skips leading
  // whitespace and takes a sign, so " 5" and "+5" pass while "5 " and "5s" fail.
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
  // Commas become blanks so both separators, and runs of them, split alike: "1,,2" reads as the
  // two numbers 1 and 2.
  std::string spaced = text;
  for (char& c : spaced) {
    if (c == ',') c = ' ';
  }
  std::istringstream items(spaced);
  std::string item;
  bool ok = true;
  // Stops at the first bad item; each item's own message is dropped in favour of one message about
  // the whole list.
  while (ok && items >> item) {
    long value = 0;
    std::string ignored;
    ok = ParseInteger(item, lowest, highest, &value, &ignored);
    values->push_back(value);
  }
  // A wrong count fails as well: four or six depths for five ports give the same message as a bad
  // number.
  if (!ok || values->size() != count) {
    return Fail(error, "must be " + std::to_string(count) + " whole numbers from " +
                           std::to_string(lowest) + " to " + std::to_string(highest) +
                           ", separated by commas");
  }
  return true;
}

bool StoreFive(const std::string& text, uint8_t* field, std::string* error) {
  std::vector<long> values;
  // Every value lies in 0 to 255, so the cast to uint8_t below keeps it whole.
  if (!ParseList(text, kSensorPorts, 0, 255, &values, error)) return false;
  for (int i = 0; i < kSensorPorts; ++i) field[i] = static_cast<uint8_t>(values[i]);
  return true;
}

// Ten factors, the pairs of the five ports in turn: first, second, first, second...
bool StoreFactors(const std::string& text, uint8_t* first, uint8_t* second, std::string* error) {
  std::vector<long> values;
  // Factors must be 1 to 254, so 0 and 255 are refused. Values pair up in turn: "10,20,30,40,..."
  // gives the first port 10 and 20 and the second port 30 and 40.
  if (!ParseList(text, 2 * kSensorPorts, 1, 254, &values, error)) return false;
  for (int i = 0; i < kSensorPorts; ++i) {
    first[i] = static_cast<uint8_t>(values[2 * i]);
    second[i] = static_cast<uint8_t>(values[2 * i + 1]);
  }
  return true;
}

bool StoreDegrees(const std::string& text, double limit, double* field, std::string* error) {
  // A number typed as exactly 0 is stored the same way, so it also reads back as none.
  if (text == "none") {
    *field = 0;  // the device then holds none
    return true;
  }
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // isfinite refuses "nan" and "inf", which strtod accepts; `limit` is 90 for latitude and 180 for
  // longitude.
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
  // A leading sign is required, so "01:00" and a bare "+" fail.
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return Fail(error, wrong);
  int hours = 0;
  int minutes = 0;
  char end = 0;
  const int fields = std::sscanf(text.c_str() + 1, "%2d:%2d%c", &hours, &minutes, &end);
  // Only digits and colons may follow the sign, which keeps out blanks and a second sign that %d
  // would skip or read.
  const bool digitsOnly = text.find_first_not_of("0123456789:", 1) == std::string::npos;
  // A third field means text after the minutes; a colon without minutes, as in "+01:", fails;
  // minutes must be 0, 15, 30 or 45.
  if (!digitsOnly || fields < 1 || fields > 2 ||
      (fields == 1 && text.find(':') != std::string::npos) || minutes % 15 != 0 || minutes >= 60) {
    return Fail(error, wrong);
  }
  // "+05:45" gives 5 * 4 + 45 / 15 = 23 quarters, "-05:30" gives -22, "+2" gives 8.
  int quarters = hours * 4 + minutes / 15;
  if (text[0] == '-') quarters = -quarters;
  // -48 and 56 quarters are -12:00 and +14:00.
  if (quarters < -48 || quarters > 56) return Fail(error, "must lie between -12:00 and +14:00");
  *field = quarters;
  return true;
}

}  // namespace

// Sends the text to the checker for the setting's bit; each checker writes only its own field or
// fields in `e`, and only once the whole value has passed, so a refused value leaves `e`
// unchanged.
bool ParseSettingValue(const SettingName& setting, const std::string& text, DeviceInfo& e,
                       std::string* error) {
  switch (setting.bit) {
    case kSettingName: {
      KivoSerial scratch;  // the name rules need no connection
      // A negative result means the device name rules refuse the text; the shared text rules are
      // applied after it as well.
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
      // The interval is in seconds, at most 86400, one day.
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
      // Length and hexadecimal digits are checked first so the key gets its own message; StoreText
      // then applies the shared text rules too.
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
  // The settings not marked writable, trait and radio-version, and any unknown bit end here.
  return Fail(error, "cannot be written");
}

}  // namespace kivo::cli
