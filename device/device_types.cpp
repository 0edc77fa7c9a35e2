/*
 * Maps version-reply words to device types and names through one table indexed by the DeviceType
 * value. It also fills a device's capacity and capability bits from its type, and some types add
 * bits according to firmware version. SetDeviceCapabilities must run after the type, firmware
 * version and new-firmware flag are in context.info.
 */
#include "device/device_types.h"

#include <cstddef>
#include <cstring>

#include "device/kivo_serial.h"

namespace kivo {
namespace {

struct DeviceTypeEntry {
  const char* token;  // null: never produced by a version reply
  const char* name;
};

// Indexed by DeviceType, so the entries must stay in enum order. Rows with a null token still
// supply a name, but DeviceTypeForToken can never find them.
constexpr DeviceTypeEntry kDeviceTypes[] = {
    {nullptr, "Unknown"},       {nullptr, "Unknown Logger"},
    {"TUVIM", "Tuvim"},         {"TUVAR", "Tuvar"},
    {"QP", "Pelorin"},          {"QV", "Vastrel"},
    {"TUVIB", "Tuvib"},         {nullptr, "Generic"},
    {"QSD", "Sorvel Comm Dev"}, {"SORVEL_CAL", "Sorvel Calibrator"},
    {"QK", "Pravik"},           {"ZQ3", "Zq3"},
    {"FDR", "Fendra"},          {nullptr, "END of List"},
};
constexpr int kDeviceTypeCount = sizeof kDeviceTypes / sizeof kDeviceTypes[0];

// Capabilities a firmware version adds, from `fromVersion` on.
struct VersionCapability {
  int32_t fromVersion;
  uint32_t bits;
};

// ORs in every addition whose threshold the version reaches, so the order of the table does not
// matter. Example: a Tuvar at version 118 (1.18) gets 0x7737 | 0xC00000 | 0x70000 | 0x8800 | 0x40
// | 0x80 = 0xC7FFF7.
template <std::size_t N>
uint32_t AddByVersion(uint32_t base, int32_t version, const VersionCapability (&additions)[N]) {
  for (const VersionCapability& addition : additions) {
    if (version >= addition.fromVersion) base |= addition.bits;
  }
  return base;
}

constexpr VersionCapability kTuvarAdditions[] = {
    {202, 0x4000000}, {200, 0x1000000}, {119, 0x200000}, {118, 0xC00000},
    {114, 0x70000},   {112, 0x8800},    {108, 0x40},     {105, 0x80},
};
constexpr VersionCapability kPelorinAdditions[] = {{109, 0x20000}, {105, 0x80}};
constexpr VersionCapability kTuvibAdditions[] = {{204, 0x40000}};

}  // namespace

uint8_t DeviceTypeForToken(const char* upperWord) {
  for (int type = 0; type < kDeviceTypeCount; ++type) {
    const char* token = kDeviceTypes[type].token;
    // The comparison is exact and case-sensitive, so the caller must pass the word already in
    // upper case.
    if (token != nullptr && std::strcmp(token, upperWord) == 0) return static_cast<uint8_t>(type);
  }
  return kDeviceUnknown;
}

const char* DeviceTypeName(uint8_t type) {
  // Codes from kDeviceTypeCount upward fall back to the first row's name.
  return type < kDeviceTypeCount ? kDeviceTypes[type].name : kDeviceTypes[0].name;
}

void SetDeviceCapabilities(KivoSerial& context) {
  DeviceInfo& info = context.info;
  const int32_t version = info.firmwareVersion;
  switch (info.deviceType) {
    case kDeviceTuvim:
      info.capacity = 3384;
      // Tuvim capabilities depend on the new-firmware flag, not on the version number.
      info.capabilities = info.newFirmware ? 0x371F : 0x331C;
      break;
    case kDeviceTuvar:
      info.capacity = 36864;
      info.capabilities = AddByVersion(0x7737, version, kTuvarAdditions);
      break;
    case kDevicePelorin:
      info.capacity = 28672;
      info.capabilities = AddByVersion(0x4503, version, kPelorinAdditions);
      break;
    case kDeviceTuvib:
      info.capacity = 3348;
      info.capabilities = AddByVersion(0x74BE, version, kTuvibAdditions);
      break;
    case kDeviceSorvelCommDev:
      info.capacity = 0;
      info.capabilities = 0x3007;
      break;
    case kDeviceSorvelCalibrator:
      info.capacity = 0;
      info.capabilities = 0x10026;
      break;
    case kDevicePravik:
      info.capacity = 5000;
      info.capabilities = 0x1D3083;
      break;
    case kDeviceZq3:
      info.capacity = 36864;
      info.capabilities = 0x5E3FFF7;
      break;
    case kDeviceFendra:
      info.capacity = 36864;
      info.capabilities = 0x7C3F6F7;
      break;
    // Types without their own case, such as Vastrel, Generic and both unknowns, get the base bits
    // and a capacity of 0.
    default:
      info.capacity = 0;
      info.capabilities = 0x1005;
      break;
  }
}

}  // namespace kivo
