/*
 * Maps baud selectors to host line rates and line rates to the device's rate codes, and sends the
 * set-baud command through DeviceCommand. SetBaudCommand needs the new-firmware flag and turns the
 * rate into a code with DeviceBaudCode, falling back to code 0 (9600) for a rate without one. Its
 * retry loop runs up to the context's tries and sorts each transaction into success, silence, a
 * transaction error or a reply without "OK".
 */
#include "device/baud_rate.h"

#include <cstdio>
#include <cstring>

#include "device/device_command.h"
#include "device/device_log.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// Indexed by selector: entry 0 has no rate, selector 2 gives 9600 and selector 8
// (kMaxBaudSelector) gives 460800, so the array holds exactly kMaxBaudSelector + 1 entries.
constexpr uint32_t kHostRates[kMaxBaudSelector + 1] = {0,     1200,   9600,   19200, 38400,
                                                       57600, 115200, 230400, 460800};
// The position is the device's code: 9600 is code 0 and 115200 is code 4. 1200 is missing, so
// DeviceBaudCode(1200) gives -1.
constexpr uint32_t kDeviceRates[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800};
constexpr uint32_t kBaudReplyBytes = 32;
constexpr uint32_t kBaudTimeoutMs = 1500;
constexpr uint32_t kSilentDevicePauseMs = 1500;
constexpr uint32_t kRateSwitchPauseMs = 100;

}  // namespace

uint32_t HostRateForSelector(uint8_t selector) {
  // A selector past the table gives rate 0, and DeviceBaudCode has no code for 0.
  return selector <= kMaxBaudSelector ? kHostRates[selector] : 0;
}

int DeviceBaudCode(uint32_t rate) {
  for (int code = 0; code < static_cast<int>(sizeof kDeviceRates / sizeof kDeviceRates[0]);
       ++code) {
    if (kDeviceRates[code] == rate) return code;
  }
  return -1;
}

int SetBaudCommand(KivoSerial& context, uint32_t rate) {
  const uint32_t start = MsClock();
  auto elapsed = [start] { return static_cast<int>(MsClock() - start); };
  if (!context.info.newFirmware) {
    DeviceLog(context, kLogVerbose, "SetBaudCommand: device (%s) can't change baud rate",
              context.info.deviceName);
    return -1;
  }
  int code = DeviceBaudCode(rate);
  if (code < 0) {
    DeviceLog(context, kLogVerbose, "SetBaudCommand: unsupported baud rate %d, using 9600",
              static_cast<int>(rate));
    code = 0;
  }
  char command[32];
  std::snprintf(command, sizeof command, "set -baud %d\r", code);

  int result = -22;
  for (uint32_t attempt = 0; attempt < context.tries; ++attempt) {
    char reply[kBaudReplyBytes] = {};
    uint32_t capacity = kBaudReplyBytes;
    // The wait stops at 'K', the last character of "OK". An answer of -21 means no attempt inside
    // that transaction heard anything.
    int answer = DeviceCommand(context, command, 'K', kBaudTimeoutMs, reply, &capacity, nullptr);
    if (answer == -21) {
      // Told to go to 9600, a device may switch before its answer reaches us.
      if (code == 0) {
        result = 1;
        break;
      }
      result = -21;
      // The extra pause before the next attempt is taken only while the host runs at 9600.
      if (context.port.baud == 9600) PumpDelay(kSilentDevicePauseMs);
      continue;
    }
    if (answer < 0) {
      result = answer;
      continue;
    }
    if (std::strstr(reply, "OK") != nullptr) {
      DeviceLog(context, kLogVerbose, "SetBaudCommand set device baud rate to %d (%d ms)",
                static_cast<int>(rate), elapsed());
      result = 1;
      break;
    }
    // A reply with neither "OK" nor a "\r>" prompt ends the retries at once; a bare prompt goes
    // round again.
    if (std::strstr(reply, "\r>") == nullptr) {
      DeviceLog(context, kLogVerbose, "SetBaudCommand failed: heard: %s (%d ms)", reply, elapsed());
      result = -30;
      break;
    }
    result = -30;
    DeviceLog(context, kLogVerbose, "SetBaudCommand failed (heard prompt): trying again (%d ms)",
              elapsed());
  }
  if (result < 0) {
    DeviceLog(context, kLogError, "SetBaudCommand failed with error %d (%d ms)", result, elapsed());
  }
  // Reached on every path past the firmware check, whether the switch succeeded or failed.
  PumpDelay(kRateSwitchPauseMs);
  return result;
}

}  // namespace kivo
