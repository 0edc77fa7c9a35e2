// Loader values of the digital sensors, by sensor type code.
#include "protocol/instrument_identity.h"
#include "protocol/instrument_type_table.h"

namespace kivo {
namespace {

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
constexpr TargetSensorRow kQ5A = {kMidFlash, {true, 100, 999}};
constexpr TargetSensorRow kHV6 = {kMidFlash, {true, 388, 999}};
constexpr TargetSensorRow kSylta21 = {kMidFlash, {true, 406, 999}};
// Q3A and Q3B also exist as a later hardware with kMidFlash and versions 250 to
// 999; the classic set is the one in use.
constexpr TargetSensorRow kQ3 = {kClassicFlash, {true, 100, 249}};

const TargetSensorRow* FindTargetSensorRow(uint32_t sensorType) {
  switch (sensorType) {
    case 92:
    case 93:
      return &kBrenta;
    case 103:
    case 104:
    case 264:
      return &kSylta1x;
    case 94:
    case 95:
    case 108:
    case 109:
    case 113:
    case 116:
    case 117:
    case 121:
    case 123:
    case 260:
    case 261:
    case 262:
    case 263:
      return &kMidAnyVersion;
    case 124:
    case 125:
    case 126:
    case 127:
      return &kClassicAnyVersion;
    case 119:
      return &kQ5A;
    case 112:
      return &kHV6;
    case 107:
      return &kSylta21;
    case 120:
    case 122:
      return &kQ3;
    default:
      return nullptr;
  }
}

}  // namespace

void FillTargetSensorParameters(InstrumentIdentity& identity, uint32_t sensorType) {
  identity.supported = true;
  identity.sensorType = sensorType;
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
  if (row->window.applies) {
    identity.versionRangeApplies = true;
    identity.versionMin = row->window.min;
    identity.versionMax = row->window.max;
  }
}

}  // namespace kivo
