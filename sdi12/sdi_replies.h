// Reading the sensor's answers: plain functions over an answer line, apart from
// the commands that fetch it. An answer is whatever came back on the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::sdi {

// "?I!": the address, the identification after the address and the two-character
// SDI-12 version (at most 36 characters, cut at the carriage return), and the
// three-digit firmware version after the 8-character vendor and 6-character model
// fields (0 when there is none).
struct Identification {
  char address = '\0';
  std::string identity;
  uint32_t version = 0;
};
Identification ParseIdentification(std::string_view answer);

// "?X#!": false when the sensor has no serial number (a carriage return straight
// after the address); otherwise the answer's data, kept whole up to an answer's length.
bool ParseSerialNumber(std::string_view answer, std::string* sn);

// "?X8!": up to three digits give the type code (its low 8 bits) and `numeric`;
// anything else gives the first character of the data (0 without data).
struct SensorTypeAnswer {
  uint8_t type = 0;
  bool numeric = false;
};
SensorTypeAnswer ParseSensorType(std::string_view answer);

// "?X4!": the first calibration of a sensor of `type`; a Q3 sensor's "-1" terms are
// stored as "+0", and `rewritten` says whether any was.
std::string ParseFirstCalibration(uint8_t type, std::string answer, bool* rewritten);

// "?Xa!": the second calibration of a sensor of `type` and firmware `version`, from
// the answer or, for firmware that gives none usable (`result` negative or a short
// answer), the default of its type and version; firmware that still reports the
// old default values gets its own. `defaulted` says whether a default was put in.
std::string ParseSecondCalibration(uint8_t type, uint32_t version, int result,
                                   std::string_view answer, bool* defaulted);

}  // namespace kivo::sdi
