// The calibration factors of the analogue inputs: two arrays of five factors for
// each of the keys "-adc30" and "-adc15", sent interleaved and closed by a check
// value, the sum of the ten factors modulo 256.
#include <cstdio>
#include <cstring>

#include "device/device_info.h"
#include "device/device_log.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "device/setting_commands.h"
#include "device/setting_exchange.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kCalibrationReplyBytes = 128;
// Long form: one factor of each array for every port, then the check value.
constexpr int kLongFormNumbers = 2 * kSensorPorts + 1;
// Short form: the first port's two factors and their check.
constexpr int kShortFormNumbers = 3;

// Sum of both arrays over every port, modulo 256; e.g. ten factors of 100 give 1000 % 256 = 232.
unsigned CheckValue(const uint8_t* first, const uint8_t* second) {
  unsigned sum = 0;
  for (int i = 0; i < kSensorPorts; ++i) sum += first[i] + second[i];
  return sum % 256;
}

// The ten factors interleaved and the check value, as the log lines show them.
void FormatFactors(char* text, std::size_t bytes, const uint8_t* first, const uint8_t* second,
                   unsigned check) {
  std::snprintf(text, bytes, "%u %u %u %u %u %u %u %u %u %u %u", first[0], second[0], first[1],
                second[1], first[2], second[2], first[3], second[3], first[4], second[4], check);
}

// A factor as the record keeps it; 0 and 255 or more mark it not valid.
uint8_t StoredFactor(unsigned value, bool* valid) {
  // valid is only ever cleared, never set, so one bad factor marks the whole record; e.g. 300 is
  // stored as 255 and 0 as 0, both not valid.
  if (value == 0 || value >= 255) *valid = false;
  return value >= 255 ? 255 : static_cast<uint8_t>(value);
}

}  // namespace

// Returns 1 when written, or when read back valid. Otherwise it returns the negative code it
// logged: -11 for a bad direction or which, -1 for no calibration capability or an invalid read,
// -10 for a null array, -30 for a wrong count of numbers, or the exchange's own code.
int ADCcalCommand(KivoSerial& context, int which, uint8_t* first, uint8_t* second, int direction) {
  // 1 selects "-adc30" and 2 "-adc15"; "?" only names the key in the failure log.
  const char* key = which == 1 ? "-adc30" : which == 2 ? "-adc15" : "?";
  const uint32_t start = MsClock();
  auto elapsed = [start] { return static_cast<int>(MsClock() - start); };
  auto fail = [&](int code) {
    DeviceLog(context, kLogError, "ADCcalCommand (%s) failed with error %d (%d ms)", key, code,
              elapsed());
    return code;
  };
  if (!ValidDirection(direction) || (which != 1 && which != 2)) return fail(-11);
  if (!(context.info.capabilities & kCapCalibration)) return fail(-1);
  if (first == nullptr || second == nullptr) return fail(-10);
  const bool shortForm = (context.info.capabilities & kCapShortCalibration) != 0;
  char factors[96];
  char command[128];

  if (direction == kSettingsWrite) {
    // The short form sends only the first port's pair, so its check covers that pair alone; e.g.
    // 120 and 200 give 320 % 256 = 64.
    const unsigned check = shortForm ? (first[0] + second[0]) % 256u : CheckValue(first, second);
    if (shortForm) {
      std::snprintf(command, sizeof command, "set %s %u %u %u\r", key, first[0], second[0], check);
    } else {
      FormatFactors(factors, sizeof factors, first, second, check);
      std::snprintf(command, sizeof command, "set %s %s\r", key, factors);
    }
    SettingExchange x(context, "ADCcalCommand");
    int result = x.Set(command);
    if (result < 0) return fail(result);
    // Formatted again because the short form never filled factors, so the log always shows all
    // ten.
    FormatFactors(factors, sizeof factors, first, second, check);
    DeviceLog(context, kLogVerbose, "ADCcalCommand set %s %s (%d ms)", key, factors, elapsed());
    return 1;
  }

  std::snprintf(command, sizeof command, "get %s\r", key);
  char reply[kCalibrationReplyBytes] = {};
  SettingExchange x(context, "ADCcalCommand");
  int result = x.Get(command, reply, sizeof reply);
  if (result < 0) return fail(result);
  unsigned n[kLongFormNumbers] = {};
  const int expected = shortForm ? kShortFormNumbers : kLongFormNumbers;
  int found = shortForm
                  ? std::sscanf(reply, "%u %u %u", &n[0], &n[1], &n[2])
                  : std::sscanf(reply, "%u %u %u %u %u %u %u %u %u %u %u", &n[0], &n[1], &n[2],
                                &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10]);
  // sscanf can return a negative EOF when the reply holds nothing; counting that as zero keeps the
  // logged count meaningful.
  if (found < 0) found = 0;
  if (found != expected) {
    DeviceLog(context, kLogVerbose, "ADCcalCommand only found %d of %d cal %s factors (%d ms)",
              found, expected, key, elapsed());
    return fail(-30);
  }
  bool valid = true;
  unsigned check = 0;
  if (shortForm) {
    // The short form carries the first port's pair only; the other ports hold none.
    std::memset(first, 0, kSensorPorts);
    std::memset(second, 0, kSensorPorts);
    first[0] = StoredFactor(n[0], &valid);
    second[0] = StoredFactor(n[1], &valid);
    check = n[2];
  } else {
    // Reply numbers alternate between the arrays: even positions fill first, odd ones second, and
    // n[10] is the check.
    for (int i = 0; i < kSensorPorts; ++i) {
      first[i] = StoredFactor(n[2 * i], &valid);
      second[i] = StoredFactor(n[2 * i + 1], &valid);
    }
    check = n[10];
  }
  // After the zeroing, this sum equals the short form's pair sum too. On a mismatch the caller's
  // arrays still hold the values read, though -1 is returned.
  if (CheckValue(first, second) != check) valid = false;
  FormatFactors(factors, sizeof factors, first, second, check);
  DeviceLog(context, kLogVerbose, "ADCcalCommand found (%s) %s %s (%d ms)",
            valid ? "valid" : "not valid", key, factors, elapsed());
  return valid ? 1 : fail(-1);
}

}  // namespace kivo
