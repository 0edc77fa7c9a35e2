// The settings engine: reads (direction 0) or writes (direction 1) a chosen set of
// device settings in a fixed order, logging in again when the device falls silent.
// The order: identity (through "get -ver\r", or "show\r" on old firmware), name,
// device ID, report mode, port depths, latitude, longitude, time zone, site name,
// serial number, measurement interval, PADC rate, ports, trait, radio mode, the
// radio module's channel, sub-channel and version, data parameter, build number,
// "-adc30", "-adc15", APN, APN user, APN password, authkey, host, IP port. Bits no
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
// The context's stopRequested is asked before each command: a stop ends the
// operation there with -40, `mask` holding what was done by then.
// Returns 1, -1 (nothing done), -10, -11, -13, -21, -32, -33, -35 (partly done), -36,
// -40 (stopped).
int DeviceSettings(KivoSerial& context, DeviceInfo* record, uint32_t* mask, int direction);

}  // namespace kivo
