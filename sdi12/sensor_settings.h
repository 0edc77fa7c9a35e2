// A sensor's settings as a value: what a capture took from the sensor, what a
// restore must put back, and what the sensor reads back afterwards. The update
// keeps the capture here while the SDI-12 context is reused for other reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

struct KivoSDI12;

struct SensorSettings {
  char address = '0';
  std::string identity;
  std::string sn;
  std::string calibration;
  std::string calibration2;
  std::string calibrationXO;
  bool calibrationXOValid = false;
  uint8_t sensorType = 0;  // 0: not known
  bool typeIsNumeric = false;
  uint32_t version = 0;
};

SensorSettings SDITakeSettings(const KivoSDI12& sdi);
void SDIPutSettings(KivoSDI12& sdi, const SensorSettings& settings);

// One value a restore cannot carry, in words a person can act on.
struct SettingsProblem {
  std::string value;  // "serial number", "first calibration" ...
  std::string why;
};
// The values SDISetSensorSettings would write that no write command can carry
// (too long, or holding "!", a control character or one the device acts on).
std::vector<SettingsProblem> SDIUnsendableSettings(const SensorSettings& settings);

// Reads back, as the sensor now answers them, the values a restore writes: address
// ("?I!"), type, serial number and the calibrations the type has. Nothing is
// converted or defaulted. Returns 1, or the first failed read's code.
int SDIReadBackSettings(KivoSDI12& sdi, SensorSettings* found);

// The names of the values a restore of `expected` writes that `found` does not hold,
// in the order the restore writes them: "serial number", "address", "first
// calibration", "second calibration", "third calibration"; "sensor type" when
// `expectedType` (0: not checked) differs from the type found.
std::vector<std::string> SDISettingsNotRestored(const SensorSettings& expected,
                                                const SensorSettings& found, uint8_t expectedType);

}  // namespace kivo
