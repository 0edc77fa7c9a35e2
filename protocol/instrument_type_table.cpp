/*
 * Holds the fixed table of instrument types, indexed by type code. InstrumentTypeRowFor returns a
 * row by index and falls back to row 0 for codes out of range. FindInstrumentType matches an
 * already upper-cased code word against rows 1 onward and gives 0 when none matches. Together they
 * let ParseInstrumentVersion turn a version text into a table row.
 */
#include "protocol/instrument_type_table.h"

#include <cstring>

#include "protocol/instrument_identity.h"

namespace kivo {
namespace {

using enum SupportRule;

// Loader values most instruments share: classic 16-bit parts, and the larger
// parts with 20-bit addressing and a fast loader.
constexpr LoaderValues kClassic = {0x1100, 0xF9FF, false, 0x1000, 2, 128, 9600};
// Shared by QK, H4, PLINET and MRS; the other rows use kClassic or their own values.
constexpr LoaderValues kLarge = {0x2100, 0x1FF00, true, 0x1000, 3, 64, 57600};

// A row's position is its type code. "UNKNOWN" must stay at 0 as the fall-back, and "Digital
// Sensor" at 10 to match kDigitalSensorInstrumentType. The number after the rule matters only for
// kFromVersion rows and is major * 100 + minor * 10 + patch. For example, HLITE with 118 is
// supported from a text such as "HLITE 1.18", which scans to 1 * 100 + 1 * 10 + 8.
constexpr InstrumentTypeRow kRows[kInstrumentTypeCount] = {
    {"UNKNOWN", "UNKNOWN", kNever, 0, kClassic, false, false, kAnyVersion},
    {"TUVIM", "Tuvim", kNever, 0, kClassic, false, false, kAnyVersion},
    {"TUVIB", "Tuvib", kAlways, 0, kClassic, false, false, kAnyVersion},
    {"TUVAR", "Tuvar", kFromVersion, 103, kClassic, false, false, kAnyVersion},
    {"QP", "Pelorin", kFromVersion, 105, kClassic, false, false, kAnyVersion},
    {"QV", "Vastrel", kNever, 0, kClassic, false, false, kAnyVersion},
    {"HLITE", "Humeta Lite", kFromVersion, 118, kClassic, true, false, kAnyVersion},
    {"CX", "Calvex", kAlways, 0, kClassic, false, false, kAnyVersion},
    {"LX4", "Lumbra LX-4", kFromVersion, 150, kClassic, false, true, kAnyVersion},
    {"SX", "Stomex", kAlways, 0, kClassic, false, true, kAnyVersion},
    // Any digital sensor; the target-sensor table replaces these loader values.
    {"SORVEL-TE",
     "Digital Sensor",
     kAlways,
     0,
     {0x8000, 0x88000, true, 0x1800, 4, 128, 9600},
     false,
     false,
     kAnyVersion},
    {"MDL", "Mirdal IG", kAlways, 0, kClassic, false, false, kAnyVersion},
    {"HS3", "Humeta Series 3", kFromVersion, 351, kClassic, true, false, kAnyVersion},
    {"QSD", "QSD", kAlways, 0, kClassic, false, false, kAnyVersion},
    {"QK", "Pravik", kAlways, 0, kLarge, false, false, kAnyVersion},
    {"H4", "Humeta 4", kAlways, 0, kLarge, true, false, {true, 202, 999}},
    {"ORB",
     "Humeta ORB",
     kAlways,
     0,
     {0x5C00, 0x3BFFF, true, 0x1800, 3, 128, 57600},
     false,
     false,
     kAnyVersion},
    {"DRV9", "DRV9", kAlways, 0, kClassic, true, false, kAnyVersion},
    {"ZQ3", "Zq3", kAlways, 0, kClassic, false, false, kAnyVersion},
    {"FDR", "Fendra Logger", kAlways, 0, kClassic, false, false, kAnyVersion},
    {"PRE", "Humeta Pre", kAlways, 0, kClassic, true, false, kAnyVersion},
    {"PLINET", "Plinet", kAlways, 0, kLarge, false, false, kAnyVersion},
    {"H4TDL",
     "Humeta 4 TDL",
     kAlways,
     0,
     {0x8000, 0x27FFF, true, 0x1800, 4, 128, 57600},
     false,
     false,
     {true, 200, 299}},
    {"MRS", "Marsen", kAlways, 0, kLarge, false, false, kAnyVersion},
    {"VENTOR",
     "Ventor",
     kAlways,
     0,
     {0x8000, 0xF9FF, false, 0x1000, 3, 64, 9600},
     false,
     false,
     kAnyVersion},
};

}  // namespace

// Any code of 25 or more gives the "UNKNOWN" row.
const InstrumentTypeRow& InstrumentTypeRowFor(uint32_t type) {
  return type < kInstrumentTypeCount ? kRows[type] : kRows[0];
}

// The caller must upper-case the word first. Matching is exact, so "H4" and "H4TDL", or "QK" and
// "QSD", never match each other's rows. The word "UNKNOWN" itself is not searched and also gives
// 0.
uint8_t FindInstrumentType(const char* upperWord) {
  for (uint8_t type = 1; type < kInstrumentTypeCount; ++type) {
    if (std::strcmp(kRows[type].code, upperWord) == 0) return type;
  }
  return 0;
}

}  // namespace kivo
