// Reading a device's replies: plain functions over the reply text, apart from the
// transactions that fetch them. A reply is whatever the line brought, so every
// number is range-checked before any arithmetic is done with it.
#pragma once

#include <cstdint>

#include "device/device_info.h"

namespace kivo {

// The largest major version number taken from a device; far beyond any firmware,
// it keeps major * 100 + minor * 10 + patch well inside 32 bits.
constexpr int kMaxMajorVersion = 999;

// A decimal integer at `text` as sscanf's "%d" reads it (white space skipped, an
// optional sign, at least one digit), accepted only inside `min`..`max`. On success
// stores the value and, when `end` is given, where the digits stopped.
bool ReadDecimal(const char* text, int64_t min, int64_t max, int64_t* value,
                 const char** end = nullptr);

// "<major>.<minor><patch>" at `text` as sscanf's "%d.%1d%1d" reads it, with the
// major number limited to 0..kMaxMajorVersion and minor and patch single digits.
// Returns how many of the three numbers were read (0 to 3), or -1 when the major
// number is out of range. `version` receives major * 100 + minor * 10 + patch (a
// missing patch counting as 0) once two numbers were read.
int ScanVersionNumber(const char* text, int32_t* version);

// The first line of a "get -ver\r" reply, "<word> <major>.<minor><patch>".
enum class VersionLine {
  kIdentified,  // all fields read
  kIncomplete,  // no carriage return after the line yet
  kUnreadable,  // the line does not scan, or its version number is out of range
};
struct VersionReply {
  char versionText[kDeviceVersionTextChars + 1] = {};  // the line, cut to 20 characters
  char word[27] = {};                                  // its first word, upper case
  int32_t firmwareVersion = 0;
};
// Leading carriage returns are skipped. The version text is filled from the line
// even when the line does not scan.
VersionLine ParseVersionReply(const char* reply, VersionReply* out);

// The charge of a "get -batt\r" reply: the decimal integer at its start (white space
// skipped), refused outside 32 bits.
bool ParseBatteryReply(const char* reply, int32_t* percent);

// The labelled values of an old-firmware logger's "show\r" page. Each label that is
// present but whose value does not read adds its weight to `errors`: "ID:" 1,
// "Version:" 2, "Radio:" 4, "Wake:" 8, "Resets:" 16. Reading stops after a version
// below kOldestShowVersion (`tooOld`); the later fields are then not read.
constexpr int32_t kOldestShowVersion = 110;
struct ShowReply {
  bool hasName = false;
  char name[kDeviceNameChars + 1] = {};
  bool hasVersion = false;
  char versionText[kDeviceVersionTextChars + 1] = {};
  int32_t firmwareVersion = 0;
  bool tooOld = false;
  bool hasRadioMode = false;
  int32_t radioMode = 0;
  bool hasWakeInterval = false;
  int32_t wakeInterval = 0;
  bool hasResets = false;
  uint32_t resets = 0;
  int errors = 0;
};
void ParseShowReply(const char* reply, ShowReply* out);

}  // namespace kivo
