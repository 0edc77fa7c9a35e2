/*
 * Builds an InstrumentIdentity from an instrument's version text. ParseInstrumentVersion scans the
 * text and upper-cases its first word, which it looks up with FindInstrumentType. It then passes
 * the type and version to FillInstrumentIdentity. That function resets the identity and copies in
 * the name, the support rule, the loader values and the version window from the type-table row.
 * The raw text is copied in last, because the reset clears it.
 */
#include "protocol/instrument_identity.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "device/device_replies.h"
#include "protocol/instrument_type_table.h"

namespace kivo {
namespace {

// Matches the width in "%26s"; the word buffer holds one more character for the terminator.
constexpr int kVersionWordChars = 26;

void CopyText(char* dest, std::size_t capacity, const char* text) {
  std::snprintf(dest, capacity, "%s", text);
}

}  // namespace

void FillInstrumentIdentity(uint32_t type, uint32_t version, InstrumentIdentity& identity) {
  // Any type outside the table is treated as row 0, "UNKNOWN".
  if (type >= kInstrumentTypeCount) type = 0;
  const InstrumentTypeRow& row = InstrumentTypeRowFor(type);
  identity = InstrumentIdentity{};
  identity.type = static_cast<uint8_t>(type);
  identity.version = version;
  CopyText(identity.name, sizeof identity.name, row.name);
  switch (row.support) {
    case SupportRule::kNever:
      identity.supported = false;
      break;
    case SupportRule::kAlways:
      identity.supported = true;
      break;
    // With a minimum of 103, version 102 is unsupported and version 103 is supported.
    case SupportRule::kFromVersion:
      identity.supported = version >= row.minSupportedVersion;
      break;
  }
  identity.flashStart = row.loader.flashStart;
  identity.flashEnd = row.loader.flashEnd;
  identity.extendedAddressing = row.loader.extendedAddressing;
  identity.infoStart = row.loader.infoStart;
  identity.infoSegments = row.loader.infoSegments;
  identity.infoSegmentSize = row.loader.infoSegmentSize;
  identity.loaderBaud = row.loader.loaderBaud;
  identity.needsLogout = row.needsLogout;
  identity.calibrationNotice = row.calibrationNotice;
  identity.versionRangeApplies = row.window.applies;
  identity.versionMin = row.window.min;
  identity.versionMax = row.window.max;
  // Digital-sensor identities get loader values from the target-sensor table in place of the row's
  // values.
  if (type == kDigitalSensorInstrumentType) FillTargetSensorParameters(identity);
}

int ParseInstrumentVersion(const char* text, InstrumentIdentity* identity) {
  if (identity == nullptr || text == nullptr || text[0] == '\0') return -10;

  // A text without a version number names no instrument we know.
  if (std::strchr(text, '.') == nullptr) {
    // No '.' gives an "UNKNOWN" identity with version 0, yet returns 1, not -30.
    FillInstrumentIdentity(0, 0, *identity);
    CopyText(identity->versionText, sizeof identity->versionText, text);
    return 1;
  }

  // "<word> <major>.<minor><patch>"; a version number out of range does not scan.
  char word[kVersionWordChars + 1] = {};
  int consumed = 0;
  int32_t version = 0;
  // "%s" skips leading blanks and stops at the first blank. A ScanVersionNumber result below 2
  // counts as not scanned, and the identity stays untouched.
  if (std::sscanf(text, "%26s%n", word, &consumed) != 1 ||
      ScanVersionNumber(text + consumed, &version) < 2) {
    return -30;
  }

  for (char* c = word; *c != '\0'; ++c) {
    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  uint8_t type = FindInstrumentType(word);
  FillInstrumentIdentity(type, static_cast<uint32_t>(version), *identity);
  CopyText(identity->versionText, sizeof identity->versionText, text);
  // An unknown word still leaves the identity filled as "UNKNOWN" with the scanned version, but
  // the call gives -30.
  return type != 0 ? 1 : -30;
}

}  // namespace kivo
