// The settings engine: reads (direction 0) or writes (direction 1) a chosen set of
// device settings in a fixed order, logging in again when the device falls silent.
//
// Of the members only the identity (type and firmware version, through
// "get -ver\r" or "show\r") is built so far; the one-setting commands of the data
// loggers join the member order in device_settings.cpp as they are added. Bits no
// member handles stay undone.
#pragma once

#include <cstdint>

namespace kivo {

struct DeviceInfo;
struct KivoSerial;

constexpr int kSettingsRead = 0;
constexpr int kSettingsWrite = 1;

// `mask` holds the wanted settings bits and receives those read or written. A read
// copies the context's DeviceInfo into `record`; a write first takes `record` over.
// Returns 1, -1 (nothing done), -10, -11, -13, -21, -32, -33, -35 (partly done), -36.
int DeviceSettings(KivoSerial& context, DeviceInfo* record, uint32_t* mask, int direction);

}  // namespace kivo
