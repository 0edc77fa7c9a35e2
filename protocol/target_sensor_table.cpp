// Loader values of the digital sensors, by sensor type code.
#include "protocol/instrument_identity.h"
#include "protocol/instrument_type_table.h"

namespace kivo {
namespace {

// Pairs one set of flash loader values with a version window; several type codes point at the same
// row, so changing a row changes every code that uses it.
struct TargetSensorRow {
  LoaderValues loader;  // its loaderBaud is unused: the type table's rate stays
  VersionWindow window;
};

constexpr LoaderValues kWideFlash = {0x8000, 0x88000, true, 0x1800, 4, 128, 0};
constexpr LoaderValues kSyltaFlash = {0x4400, 0x24400, true, 0x1800, 4, 128, 0};
constexpr LoaderValues kMidFlash = {0x8000, 0xF9FF, false, 0x1000, 3, 64, 0};
constexpr LoaderValues kClassicFlash = {0x1100, 0xF9FF, false, 0x1000, 2, 128, 0};

constexpr TargetSensorRow kBrenta = {kWideFlash, kAnyVersion};
constexpr TargetSensorRow kSylta1x = {kSyltaFlash, kAnyVersion};
constexpr TargetSensorRow kMidAnyVersion = {kMidFlash, kAnyVersion};
constexpr TargetSensorRow kClassicAnyVersion = {kClassicFlash, kAnyVersion};
// FillTargetSensorParameters copies a row's window only when its applies flag is set; rows built
// on kAnyVersion leave the identity without a version range.
constexpr TargetSensorRow kQ5A = {kMidFlash, {true, 100, 999}};
constexpr TargetSensorRow kHV6 = {kMidFlash, {true, 388, 999}};
constexpr TargetSensorRow kSylta21 = {kMidFlash, {true, 406, 999}};
// Q3A and Q3B also exist as a later hardware with kMidFlash and versions 250 to
// 999; the classic set is the one in use.
constexpr TargetSensorRow kQ3 = {kClassicFlash, {true, 100, 249}};

// Every code the updater can be set to, with its loader values.
struct TargetCode {
  uint32_t code;
  const TargetSensorRow* row;
};
// The codes are unique, so the first match is the only one and the order only decides the order
// TargetSensorCodes returns.
constexpr TargetCode kTargetCodes[] = {
    {92, &kBrenta},           {93, &kBrenta},           {94, &kMidAnyVersion},
    {95, &kMidAnyVersion},    {103, &kSylta1x},         {104, &kSylta1x},
    {107, &kSylta21},         {108, &kMidAnyVersion},   {109, &kMidAnyVersion},
    {112, &kHV6},             {113, &kMidAnyVersion},   {116, &kMidAnyVersion},
    {117, &kMidAnyVersion},   {119, &kQ5A},             {120, &kQ3},
    {121, &kMidAnyVersion},   {122, &kQ3},              {123, &kMidAnyVersion},
    {124, &kClassicAnyVersion}, {125, &kClassicAnyVersion}, {126, &kClassicAnyVersion},
    {127, &kClassicAnyVersion}, {260, &kMidAnyVersion}, {261, &kMidAnyVersion},
    {262, &kMidAnyVersion},   {263, &kMidAnyVersion},   {264, &kSylta1x},
};

// A linear scan over the table; nullptr means the code is not an update target.
const TargetSensorRow* FindTargetSensorRow(uint32_t sensorType) {
  for (const TargetCode& entry : kTargetCodes) {
    if (entry.code == sensorType) return entry.row;
  }
  return nullptr;
}

}  // namespace

// supported and sensorType are set before the lookup, so an unknown code still records its type
// but marks the identity unsupported and leaves the flash fields as they were.
void FillTargetSensorParameters(InstrumentIdentity& identity, uint32_t sensorType) {
  identity.supported = true;
  identity.sensorType = sensorType;
  // Cleared on every call so that a window from an earlier type does not carry over; versionMin
  // and versionMax stay stale but are not in force.
  identity.versionRangeApplies = false;
  const TargetSensorRow* row = FindTargetSensorRow(sensorType);
  if (row == nullptr) {
    identity.supported = false;
    return;
  }
  identity.extendedAddressing = row->loader.extendedAddressing;
  identity.flashStart = row->loader.flashStart;
  identity.flashEnd = row->loader.flashEnd;
  identity.infoStart = row->loader.infoStart;
  identity.infoSegments = row->loader.infoSegments;
  identity.infoSegmentSize = row->loader.infoSegmentSize;
  // Example: code 120 maps to kQ3, giving the classic flash values and a version range of 100 to
  // 249.
  if (row->window.applies) {
    identity.versionRangeApplies = true;
    identity.versionMin = row->window.min;
    identity.versionMax = row->window.max;
  }
}

// Returns all 27 codes in table order, with no duplicates.
std::vector<uint32_t> TargetSensorCodes() {
  std::vector<uint32_t> codes;
  for (const TargetCode& entry : kTargetCodes) codes.push_back(entry.code);
  return codes;
}

bool IsTargetSensorCode(uint32_t sensorType) {
  return FindTargetSensorRow(sensorType) != nullptr;
}

}  // namespace kivo
