// What the updater knows about an instrument: its type, name, firmware version,
// whether it can be worked with, and the loader parameters used to erase and
// program it. Pure data and computation: no I/O, no logging.
#pragma once

#include <cstdint>
#include <vector>

namespace kivo {

constexpr int kInstrumentNameChars = 32;
constexpr int kInstrumentVersionTextChars = 21;
constexpr int kInstrumentTypeCount = 25;
constexpr uint8_t kDigitalSensorInstrumentType = 10;
// The digital sensor this updater is built for: "\" (92), the Brenta 22 Anemometer.
constexpr uint32_t kTargetSensorType = 92;
constexpr int kSensorTypeNameBytes = 34;  // 33 characters and the terminator

struct InstrumentIdentity {
  uint8_t type = 0;  // row of the type table, 0 ("UNKNOWN") to 24
  char name[kInstrumentNameChars + 1] = {};
  char versionText[kInstrumentVersionTextChars + 1] = {};
  uint32_t version = 0;  // major * 100 + minor * 10 + patch
  bool needsLogout = false;
  bool supported = false;
  bool calibrationNotice = false;
  uint32_t flashStart = 0;
  uint32_t flashEnd = 0;
  bool extendedAddressing = false;
  uint32_t infoStart = 0;
  uint32_t infoSegments = 0;
  uint32_t infoSegmentSize = 0;
  uint32_t loaderBaud = 0;
  uint32_t sensorType = 0;  // for a "Digital Sensor": the sensor type the loader values are for
  uint32_t versionMin = 0;
  uint32_t versionMax = 0;
  bool versionRangeApplies = false;

  bool operator==(const InstrumentIdentity&) const = default;
};

// Reads a version text such as "QK 2.10" into `identity`. Returns 1; -10 without an
// identity or text; -30 when the text does not scan (identity untouched) or its word
// names no known type (identity then filled as "UNKNOWN").
int ParseInstrumentVersion(const char* text, InstrumentIdentity* identity);

// Zeroes `identity` and fills it from the type table; a type outside 0..24 is taken as 0.
void FillInstrumentIdentity(uint32_t type, uint32_t version, InstrumentIdentity& identity);

// Loader values of a "Digital Sensor" identity, from the target-sensor table. The
// updater always uses its own target; other codes are accepted for tests and tools.
void FillTargetSensorParameters(InstrumentIdentity& identity,
                                uint32_t sensorType = kTargetSensorType);

// The codes of the target-sensor table in ascending order, and whether a code is one:
// what the updater can be set to.
std::vector<uint32_t> TargetSensorCodes();
bool IsTargetSensorCode(uint32_t sensorType);

// Display name of a digital-sensor type code into a buffer of kSensorTypeNameBytes.
void GetSensorTypeName(uint32_t code, char* buffer);

}  // namespace kivo
