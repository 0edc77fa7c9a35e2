// The table of known instrument types that identities are filled from.
#pragma once

#include <cstdint>

namespace kivo {

enum class SupportRule : uint8_t {
  kNever,
  kAlways,
  kFromVersion,  // supported from `minSupportedVersion` on
};

// What the loader engine needs to erase and program an instrument.
struct LoaderValues {
  uint32_t flashStart;
  uint32_t flashEnd;
  bool extendedAddressing;
  uint32_t infoStart;
  uint32_t infoSegments;
  uint32_t infoSegmentSize;
  uint32_t loaderBaud;
};

struct VersionWindow {
  bool applies;
  uint32_t min;
  uint32_t max;
};
inline constexpr VersionWindow kAnyVersion = {false, 0, 0};

struct InstrumentTypeRow {
  const char* code;  // upper-case word a version text is matched against
  const char* name;
  SupportRule support;
  uint32_t minSupportedVersion;
  LoaderValues loader;
  bool needsLogout;
  bool calibrationNotice;
  VersionWindow window;
};

// Row `type` of the table (0 to kInstrumentTypeCount - 1); any other value gives row 0.
const InstrumentTypeRow& InstrumentTypeRowFor(uint32_t type);

// The type whose code equals `upperWord` (rows 1 to 24), or 0 when none does.
uint8_t FindInstrumentType(const char* upperWord);

}  // namespace kivo
