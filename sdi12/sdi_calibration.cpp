// The sensor's calibrations: reading them before an update, the conversion of an
// old layout, and writing them back afterwards; the settings as a whole.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>

#include "sdi12/kivo_sdi12.h"
#include "sdi12/sdi_internal.h"

namespace kivo {
namespace sdi {

// Types whose second calibration is read ("Xa").
bool ReadsSecondCalibration(uint8_t type) {
  constexpr uint8_t kTypes[] = {121, 108, 107, 119, 104, 103, 122, 120, 92, 93};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// Types whose second calibration is written back ("Xb"); 108 reads it but keeps its own.
bool WritesSecondCalibration(uint8_t type) {
  return type != 108 && ReadsSecondCalibration(type);
}

bool IsQ3(uint8_t type) {
  return type == 122 || type == 120;
}

// Q3 firmware reports unused terms as "-1"; they are stored as "+0".
bool RemoveMinusOnes(std::string& answer) {
  bool replaced = false;
  for (std::size_t at = answer.find("-1 "); at != std::string::npos; at = answer.find("-1 ")) {
    answer.replace(at, 3, "+0 ");
    replaced = true;
  }
  const std::size_t last = answer.find("-1\r");
  if (last != std::string::npos) {
    answer.replace(last, 3, "+0\r");
    replaced = true;
  }
  return replaced;
}

}  // namespace sdi

namespace {

using sdi::IsQ3;
using sdi::ReadsSecondCalibration;
using sdi::RemoveMinusOnes;
using sdi::WritesSecondCalibration;

using sdi::Answer;
using sdi::Send;

constexpr uint8_t kTypeRQ4 = 94;       // "^": no calibration at all
constexpr uint8_t kTypeBrenta41 = 93;  // "]": also the third calibration
constexpr uint8_t kTypeWP7 = 121;      // "y": a failed second calibration read is fatal
constexpr uint32_t kConversionVersion = 340;

// Default second calibrations, as an answer line with the placeholder address "a".
constexpr const char* kOldDefault = "a 1 1.44832 1.91683 2.35961 2.991";
constexpr const char* kQ3Default = "a 1 1.39619 2.03054 2.54573 2.9907";
constexpr const char* kQ5ADefault = "a 1 1.4724 2.03944 2.5652 2.9907";

// The default a sensor of this type and version gets when it gives no usable
// second calibration, or null when its own answer stands.
const char* DefaultSecondCalibration(uint8_t type, uint32_t version) {
  if (IsQ3(type)) {
    if (version < 356) return kOldDefault;
    if (version <= 399) return kQ3Default;
    return nullptr;
  }
  if (type == 119) {
    if (version <= 352) return kOldDefault;
    if (version <= 401) return kQ5ADefault;
  }
  return nullptr;
}

// Firmware of these versions shipped with new default values; a sensor that still
// reports the old defaults gets the new ones.
const char* ReplacementForOldDefault(uint8_t type, uint32_t version) {
  if (IsQ3(type) && version >= 356 && version <= 399) return kQ3Default;
  if (type == 119 && version >= 353 && version <= 401) return kQ5ADefault;
  return nullptr;
}

// One write stage of SDISetSensorCalibration; `result` is shared by the stages.
void WriteStage(KivoSDI12& sdi, const char* name, const std::string& command,
                const std::string& value, bool alwaysSucceed, int& result) {
  Answer answer{0, {}};
  for (uint32_t attempt = 0; attempt < sdi.attempts; ++attempt) {
    answer = Send(sdi, command);
    if (answer.result > 0 && sdi::Contains(answer.text, "OK")) {
      sdi::Log(sdi, "SDISetSensorCalibration successfully set sensor %s calibration to \"%s\"",
               name, value.c_str());
      if (alwaysSucceed || result >= 0) result = 1;
      break;
    }
    if (sdi::Contains(answer.text, "ERROR")) result = kSdiRefused;
    if (result == 0) result = kSdiUnanswered;
  }
  if (answer.result < 0) {
    sdi::Log(sdi, "SDISetSensorCalibration received error %i for %s", answer.result, name);
    result = answer.result;
  }
}

// The write command "?<code><value>!", or empty when it would not fit its buffer
// or the value cannot travel in a command (logged).
std::string CalibrationCommand(const KivoSDI12& sdi, const char* code, const std::string& value) {
  const std::string command = std::string("?") + code + value + "!";
  if (value.size() > kSdiCalibrationChars || !sdi::FitsInCommand(value)) {
    sdi::Log(sdi,
             "SDISetSensorCalibration refused %s calibration \"%s\": it cannot be sent in "
             "the command (more than %zu characters, or a \"!\" or control character)",
             code, value.c_str(), kSdiCalibrationChars);
    return std::string();
  }
  return command;
}

}  // namespace

int SDIGetSensorCalibration(KivoSDI12& sdi) {
  if (sdi.sensorType == kTypeRQ4) {
    sdi::Log(sdi, "SDIGetSensorCalibration no calibration for version RQ-4");
    return 0;
  }

  int attention = 0;
  for (int i = 0; i < 3; ++i) {
    attention = Send(sdi, "?!").result;
    if (attention > 0) break;
  }
  if (attention < 0) {
    sdi::Log(sdi, "SDIGetSensorCalibration \"attention sequence\" received error %i", attention);
  }

  Answer answer = Send(sdi, "?X4!");
  if (answer.result < 0) {
    sdi::Log(sdi, "SDIGetSensorCalibration received error %i looking for X4", answer.result);
    return answer.result;
  }
  if (IsQ3(sdi.sensorType) && RemoveMinusOnes(answer.text)) {
    sdi::Log(sdi, "SDIGetSensorCalibration updated X4 to remove '-1'");
  }
  sdi.calibration = sdi::AnswerData(answer.text, kSdiCalibrationChars);
  sdi::Log(sdi, "SDIGetSensorCalibration found calibration X4 \"%s\"", sdi.calibration.c_str());

  if (ReadsSecondCalibration(sdi.sensorType)) {
    answer = Send(sdi, "?Xa!");
    if (answer.result < 0) {
      sdi::Log(sdi, "SDIGetSensorCalibration received error %i looking for Xa", answer.result);
      if (sdi.sensorType == kTypeWP7) return answer.result;
    }
    bool defaulted = false;
    if (answer.result < 0 || answer.text.size() < 9) {
      if (const char* fallback = DefaultSecondCalibration(sdi.sensorType, sdi.version)) {
        answer = {1, fallback};
        defaulted = true;
      }
    }
    if (const char* replacement = ReplacementForOldDefault(sdi.sensorType, sdi.version)) {
      if (answer.result > 0 && sdi::AnswerData(answer.text, kSdiCalibrationChars) ==
                                   sdi::AnswerData(kOldDefault, kSdiCalibrationChars)) {
        answer = {1, replacement};
        defaulted = true;
      }
    }
    sdi.calibration2 = sdi::AnswerData(answer.text, kSdiCalibrationChars);
    sdi.calibration = sdi.calibration.substr(0, sdi.calibration.find('\n'));
    sdi::Log(sdi, "SDIGetSensorCalibration %s calibration Xa \"%s\"", defaulted ? "set" : "found",
             sdi.calibration2.c_str());
  }

  if (sdi.sensorType == kTypeBrenta41) {
    answer = Send(sdi, "?XO!");
    if (answer.result < 0) {
      sdi.calibrationXOValid = false;
      sdi::Log(sdi, "SDIGetSensorCalibration received error %i looking for XO", answer.result);
    } else if (sdi::Contains(answer.text, "ERROR")) {
      sdi.calibrationXOValid = false;
      sdi::Log(sdi, "SDIGetSensorCalibration received \"ERROR\" response looking for XO");
    } else {
      sdi.calibrationXOValid = true;
      sdi.calibrationXO = sdi::AnswerData(answer.text, kSdiCalibrationChars);
      sdi::Log(sdi, "SDIGetSensorCalibration found calibration XO \"%s\"",
               sdi.calibrationXO.c_str());
    }
  }
  return 1;
}

int SDISetSensorCalibration(KivoSDI12& sdi, const char* calibrationText) {
  if (sdi.sensorType == kTypeRQ4) {
    sdi::Log(sdi, "SDISetSensorCalibration skipped RQ-4");
    return 0;
  }
  const std::string value = calibrationText != nullptr ? calibrationText : sdi.calibration;
  if (value.empty()) {
    sdi::Log(sdi, "SDISetSensorCalibration doesn't have a valid X5 calibration string");
    return 0;
  }

  // Every command is formed before the first is sent: a value that does not fit
  // refuses the whole write rather than leaving the sensor half calibrated.
  const bool writeSecond = WritesSecondCalibration(sdi.sensorType);
  const bool writeThird = sdi.sensorType == kTypeBrenta41 && sdi.calibrationXOValid;
  const std::string x5 = CalibrationCommand(sdi, "X5", value);
  const std::string xb = writeSecond ? CalibrationCommand(sdi, "Xb", sdi.calibration2) : "";
  const std::string xo = writeThird ? CalibrationCommand(sdi, "XO", sdi.calibrationXO) : "";
  if (x5.empty() || (writeSecond && xb.empty()) || (writeThird && xo.empty())) {
    sdi::Log(sdi, "SDISetSensorCalibration did not set sensor calibration");
    return kSdiValueTooLong;
  }

  int result = 0;
  WriteStage(sdi, "X5", x5, value, true, result);
  if (writeSecond) WriteStage(sdi, "Xb", xb, sdi.calibration2, false, result);
  if (writeThird) WriteStage(sdi, "XO", xo, sdi.calibrationXO, false, result);
  if (result != 1) sdi::Log(sdi, "SDISetSensorCalibration did not set sensor calibration");
  return result;
}

int SDIConvertCalibration(KivoSDI12& sdi) {
  if (sdi.version >= kConversionVersion) return 0;
  float x[9] = {};
  const int scanned = std::sscanf(sdi.calibration.c_str(), "%f %f %f %f %f %f %f %f %f", &x[0],
                                  &x[1], &x[2], &x[3], &x[4], &x[5], &x[6], &x[7], &x[8]);
  float a = 0, b = 0, c = 0, d = 0;
  if (scanned == 9) {
    a = -1000 * x[1] / (x[2] - x[1]);
    b = 1000 / (x[2] - x[1]);
    d = (x[4] + x[5]) * 0.5f;
  }
  char text[kSdiCalibrationChars];
  std::snprintf(text, sizeof text, "%0.3f %0.6e %0.6e %0.6e %0.1f %0.1f", x[0], a, b, c, d, x[8]);
  sdi.calibration = text;
  return 1;
}

void SDIClearSettings(KivoSDI12& sdi) {
  sdi.identity.clear();
  sdi.calibration.clear();
  sdi.calibration2.clear();
  sdi.calibrationXO.clear();
  sdi.calibrationXOValid = false;
  sdi.sn.clear();
  sdi.version = 0;
  sdi.address = '0';
  sdi.sensorType = 0;
}

int SDIGetSensorSettings(KivoSDI12& sdi) {
  SDIClearSettings(sdi);
  int result = SDIGetSensorVersion(sdi);
  if (result < 0) return result;
  SDIGetSensorType(sdi);
  SDIGetSensorSN(sdi);
  result = SDIGetSensorCalibration(sdi);
  if (result < 0) return result;
  if ((sdi.sensorType == 117 || sdi.sensorType == 116) && sdi.version < kConversionVersion) {
    SDIConvertCalibration(sdi);
  }
  return 1;
}

int SDISetSensorSettings(KivoSDI12& sdi) {
  SDISetSensorSN(sdi);
  const int address = SDISetSensorAddress(sdi, sdi.address);
  const int calibration = SDISetSensorCalibration(sdi, nullptr);
  if (calibration < 0) return calibration;
  if (address < 0) return address;
  return 1;
}

}  // namespace kivo
