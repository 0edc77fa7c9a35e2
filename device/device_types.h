// The communication devices and loggers this library knows, and what each can do.
#pragma once

#include <cstdint>

namespace kivo {

struct KivoSerial;

enum DeviceType : uint8_t {
  kDeviceUnknown = 0,
  kDeviceUnknownLogger = 1,
  kDeviceTuvim = 2,
  kDeviceTuvar = 3,
  kDevicePelorin = 4,
  kDeviceVastrel = 5,
  kDeviceTuvib = 6,
  kDeviceGeneric = 7,
  kDeviceSorvelCommDev = 8,
  kDeviceSorvelCalibrator = 9,
  kDevicePravik = 10,
  kDeviceZq3 = 11,
  kDeviceFendra = 12,
  kDeviceEndOfList = 13,
};

// The type whose token equals `upperWord` (the first word of a version reply, upper
// case), or kDeviceUnknown.
uint8_t DeviceTypeForToken(const char* upperWord);
// "Unknown" for codes outside the list.
const char* DeviceTypeName(uint8_t type);

// Sets context.info.capabilities and capacity from the device type, the firmware
// version and the new-firmware flag.
void SetDeviceCapabilities(KivoSerial& context);

}  // namespace kivo
