// Options of a device connection, set with ConfigureDevice.
#pragma once

#include <cstdint>

namespace kivo {

constexpr uint32_t kDefaultSerialTries = 3;
constexpr uint32_t kDefaultRadioTries = 5;
constexpr uint32_t kMaxTries = 12;
constexpr uint32_t kMaxExtraTimeoutMs = 30000;

struct DeviceOptions {
  // DisconnectDevice and a failed ConnectDevice leave the port open at 9600 baud.
  bool keepOpen = false;
  uint32_t serialTries = kDefaultSerialTries;  // 0 to 12; 0 means 3
  uint32_t radioTries = kDefaultRadioTries;    // 0 to 12; 0 means 5
  // Long operations would report to a progress hook; this program never asks for it.
  bool progress = false;
  // 1: replies, 2: commands, 3: both would go to a trace hook; this program traces nothing.
  int8_t echoMode = 0;
  uint32_t extraTimeoutMs = 0;  // added to every reply wait, 0 to 30000
};

}  // namespace kivo
