// The device connection: one per serial port, owned by the instrument protocol.
// Every operation of the device command library works on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "device/connect_params.h"
#include "device/device_info.h"
#include "device/device_options.h"
#include "transport/serial_port.h"

namespace kivo {

class KivoLog;

constexpr int kResponseChars = 2048;  // the longest reply a device sends

struct KivoSerial {
  KivoSerial() = default;
  ~KivoSerial();  // releases the device if ReleaseDevice was not called
  KivoSerial(const KivoSerial&) = delete;
  KivoSerial& operator=(const KivoSerial&) = delete;

  SerialPort port;     // its port name is the log tag of this library
  int32_t status = 0;  // 1 once built, -60 when a buffer could not be allocated
  DeviceOptions options;
  DeviceInfo info;
  ConnectParams params;  // the last connect request; params.kind is the connection state
  uint32_t tries = kDefaultSerialTries;    // attempts per transaction
  uint32_t resetCount = 0;                 // the device's reset counter, from "show\r"
  std::unique_ptr<char[]> response;        // kResponseChars + NUL: the last reply
  std::unique_ptr<char[]> receiveStorage;  // kReadBufferBytes, lent to port.readBuffer
  KivoLog* log = nullptr;                  // device log sink; nothing is logged without one
  // Asked between two commands of a multi-command operation (DeviceSettings): true
  // ends it there with -40. Empty: never stopped.
  std::function<bool()> stopRequested;
  // What the last DeviceSettings call did with each setting bit it handled: the
  // result of the command that carried it (1, or its failure code). A bit that is
  // absent was never sent or asked: the call ended before it.
  std::map<uint32_t, int> settingResults;
};

// Sets up a fresh context: default options, not connected, buffers allocated and
// the receive storage lent to the port record. Returns the status (1 or -60).
int InitDeviceContext(KivoSerial& context, KivoLog* log);

// Disconnects (never keeping the port open), closes a port still open and frees
// the buffers. Safe to call twice.
void ReleaseDevice(KivoSerial& context);

}  // namespace kivo
