/*
 * Moves a sensor's settings between the SDI-12 context and a SensorSettings value, finds the
 * values no write command could carry, reads the values back from the sensor and compares them
 * with a capture. SDITakeSettings and SDIPutSettings copy the same ten fields in opposite
 * directions, so a new field needs both. SDIReadBackSettings reuses the context's own reads, which
 * write into the context. It saves and restores the type and serial number around them, but leaves
 * address, identity and version overwritten. Type kTypeRQ4 has no first calibration, only
 * kTypeBrenta41 has a third, and the sdi:: type helpers decide the second.
 */
#include "sdi12/sensor_settings.h"

#include <string_view>

#include "sdi12/kivo_sdi12.h"
#include "sdi12/sdi_internal.h"

namespace kivo {
namespace {

constexpr uint8_t kTypeRQ4 = 94;
constexpr uint8_t kTypeBrenta41 = 93;

// Trailing blanks are not part of a value: a sensor may pad its answer.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// An empty first calibration means none was captured, so there is nothing to check or compare.
bool HasFirstCalibration(const SensorSettings& s) {
  return s.sensorType != kTypeRQ4 && !s.calibration.empty();
}

// The third calibration counts only when the capture read it without an "ERROR" answer.
bool HasThirdCalibration(const SensorSettings& s) {
  return s.sensorType == kTypeBrenta41 && s.calibrationXOValid;
}

// Reads one calibration raw; `value` stays empty when the sensor gave none.
int ReadCalibration(KivoSDI12& sdi, const char* command, uint8_t type, std::string* value) {
  sdi::Answer answer = sdi::Send(sdi, command);
  if (answer.result < 0) return answer.result;
  if (sdi::IsQ3(type)) sdi::RemoveMinusOnes(answer.text);
  *value = sdi::AnswerData(answer.text, kSdiCalibrationChars);
  return 1;
}

// The length reason wins when both apply. For example, a 40-character value with limit 32 gives
// "it has 40 characters and a write can carry 32".
std::string Why(const std::string& value, std::size_t limit) {
  if (value.size() > limit) {
    return "it has " + std::to_string(value.size()) + " characters and a write can carry " +
           std::to_string(limit);
  }
  return "it holds a character that cannot travel in an SDI-12 command";
}

}  // namespace

SensorSettings SDITakeSettings(const KivoSDI12& sdi) {
  SensorSettings s;
  s.address = sdi.address;
  s.identity = sdi.identity;
  s.sn = sdi.sn;
  s.calibration = sdi.calibration;
  s.calibration2 = sdi.calibration2;
  s.calibrationXO = sdi.calibrationXO;
  s.calibrationXOValid = sdi.calibrationXOValid;
  s.sensorType = sdi.sensorType;
  s.typeIsNumeric = sdi.typeIsNumeric;
  s.version = sdi.version;
  return s;
}

void SDIPutSettings(KivoSDI12& sdi, const SensorSettings& s) {
  sdi.address = s.address;
  sdi.identity = s.identity;
  sdi.sn = s.sn;
  sdi.calibration = s.calibration;
  sdi.calibration2 = s.calibration2;
  sdi.calibrationXO = s.calibrationXO;
  sdi.calibrationXOValid = s.calibrationXOValid;
  sdi.sensorType = s.sensorType;
  sdi.typeIsNumeric = s.typeIsNumeric;
  sdi.version = s.version;
}

std::vector<SettingsProblem> SDIUnsendableSettings(const SensorSettings& s) {
  std::vector<SettingsProblem> problems;
  auto check = [&](const char* name, const std::string& value, std::size_t limit) {
    if (value.size() > limit || !sdi::FitsInCommand(value)) {
      problems.push_back({name, Why(value, limit)});
    }
  };
  check("serial number", s.sn, kSdiSerialNumberChars);
  if (!sdi::FitsInCommand(std::string_view(&s.address, 1))) {
    problems.push_back({"address", "it is not a character an SDI-12 command can carry"});
  }
  if (HasFirstCalibration(s)) check("first calibration", s.calibration, kSdiCalibrationChars);
  if (sdi::WritesSecondCalibration(s.sensorType)) {
    check("second calibration", s.calibration2, kSdiCalibrationChars);
  }
  if (HasThirdCalibration(s)) check("third calibration", s.calibrationXO, kSdiCalibrationChars);
  return problems;
}

int SDIReadBackSettings(KivoSDI12& sdi, SensorSettings* found) {
  *found = SensorSettings{};
  int result = SDIGetSensorVersion(sdi);
  if (result < 0) return result;
  found->address = sdi.address;
  found->identity = sdi.identity;
  found->version = sdi.version;

  // The type is cleared so that the identity fallback in SDIGetSensorType cannot report the stale
  // value. If nothing is found, the read fails and found->sensorType stays 0.
  const uint8_t typeBefore = sdi.sensorType;
  sdi.sensorType = 0;
  if (SDIGetSensorType(sdi) > 0) {
    found->sensorType = sdi.sensorType;
    found->typeIsNumeric = sdi.typeIsNumeric;
  }
  // The capture-time type is put back so that it keeps driving later commands.
  sdi.sensorType = typeBefore;

  const std::string snBefore = sdi.sn;
  // Cleared so that "no serial number", where SDIGetSensorSN leaves sn untouched, shows up as an
  // empty found->sn and not as the captured one.
  sdi.sn.clear();
  result = SDIGetSensorSN(sdi);
  found->sn = sdi.sn;
  sdi.sn = snBefore;
  // The context is restored before an error is returned, so a failure here leaves it as it was.
  if (result < 0) return result;

  // The calibrations the type has, by the type the sensor reports now (or, when it
  // reports none, the one the caller left in the context).
  const uint8_t type = found->sensorType != 0 ? found->sensorType : typeBefore;
  if (type != kTypeRQ4) {
    result = ReadCalibration(sdi, "?X4!", type, &found->calibration);
    if (result < 0) return result;
  }
  if (sdi::ReadsSecondCalibration(type)) {
    result = ReadCalibration(sdi, "?Xa!", type, &found->calibration2);
    if (result < 0) return result;
  }
  if (type == kTypeBrenta41) {
    std::string third;
    result = ReadCalibration(sdi, "?XO!", type, &third);
    // A failed read or an "ERROR" answer is not an error for the whole call: it only leaves
    // calibrationXOValid false, and the call still returns 1.
    if (result > 0 && !sdi::Contains(third, "ERROR")) {
      found->calibrationXO = third;
      found->calibrationXOValid = true;
    }
  }
  return 1;
}

std::vector<std::string> SDISettingsNotRestored(const SensorSettings& expected,
                                                const SensorSettings& found, uint8_t expectedType) {
  std::vector<std::string> missing;
  auto differs = [](const std::string& a, const std::string& b) {
    // Only trailing blanks and tabs are ignored, so leading blanks still make two values differ.
    return Trimmed(a) != Trimmed(b);
  };
  // An empty captured serial number is never reported, because the restore had nothing to write.
  if (!expected.sn.empty() && differs(expected.sn, found.sn)) missing.push_back("serial number");
  if (expected.address != found.address) missing.push_back("address");
  if (HasFirstCalibration(expected) && differs(expected.calibration, found.calibration)) {
    missing.push_back("first calibration");
  }
  // Without a type nothing says whether the second calibration went back: it counts
  // as restored only when the sensor shows it.
  const bool secondWritten =
      expected.sensorType == 0 || sdi::WritesSecondCalibration(expected.sensorType);
  if (secondWritten && !expected.calibration2.empty() &&
      differs(expected.calibration2, found.calibration2)) {
    missing.push_back("second calibration");
  }
  // The third calibration is also reported when the read-back could not read it at all.
  if (HasThirdCalibration(expected) &&
      (!found.calibrationXOValid || differs(expected.calibrationXO, found.calibrationXO))) {
    missing.push_back("third calibration");
  }
  // With expectedType 0 the type is not checked, even when the sensor reports one.
  if (expectedType != 0 && found.sensorType != expectedType) missing.push_back("sensor type");
  return missing;
}

}  // namespace kivo
