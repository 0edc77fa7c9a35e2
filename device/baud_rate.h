// Line rates: the host rate table of the baud selector, the device's rate codes and
// the command that moves the device to another rate.
#pragma once

#include <cstdint>

namespace kivo {

struct KivoSerial;

constexpr uint8_t kBaudSelector9600 = 2;
constexpr uint8_t kMaxBaudSelector = 8;

// Host rate of a baud selector: 0, 1200, 9600, 19200, 38400, 57600, 115200,
// 230400, 460800; 0 for a selector above 8.
uint32_t HostRateForSelector(uint8_t selector);

// The code "set -baud %d\r" carries for a rate (9600 is 0 ... 460800 is 6), or -1.
int DeviceBaudCode(uint32_t rate);

// Tells the device to switch to `rate`. Silence after a request for 9600 counts as
// done (the device may have switched before it answered). Returns 1, -1 (device
// without the new-firmware flag), -30 (no "OK") or a transaction code. Always
// pauses 100 ms before returning, while the device changes its rate.
int SetBaudCommand(KivoSerial& context, uint32_t rate);

}  // namespace kivo
