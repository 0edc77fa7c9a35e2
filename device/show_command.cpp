/*
 * Reads an old-firmware Tuvim's name, version and settings from its "show" page. ParseShowCommand
 * refuses other device types and new firmware with -11, sends "show\r", waits up to 1500 ms for a
 * '>' into a 180-byte buffer, and hands the reply to ParseShowReply. Only the fields the page
 * reported are copied into the context. A page marked too old returns -13. A failed transaction or
 * parse errors clear the identity and return -30. Otherwise the result is logged and 1 returned.
 */
#include <cstring>

#include "device/device_command.h"
#include "device/device_identification.h"
#include "device/device_log.h"
#include "device/device_replies.h"
#include "device/device_types.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kShowReplyBytes = 180;
constexpr uint32_t kShowTimeoutMs = 1500;

}  // namespace

int ParseShowCommand(KivoSerial& context) {
  DeviceInfo& info = context.info;
  if (info.deviceType != kDeviceTuvim || info.newFirmware) {
    DeviceLog(context, kLogError,
              "ParseShowCommand doesn't work with devices running \"new\" firmware.");
    return -11;
  }
  // The serial number is cleared first and never filled here, so no earlier value survives this
  // read.
  info.serialNumber[0] = '\0';

  char reply[kShowReplyBytes] = {};
  uint32_t capacity = kShowReplyBytes;
  int32_t elapsed = 0;
  const int result =
      DeviceCommand(context, "show\r", '>', kShowTimeoutMs, reply, &capacity, &elapsed);

  int errors = 0;
  if (result > 0) {
    ShowReply page;
    ParseShowReply(reply, &page);
    errors = page.errors;
    if (page.hasName) std::memcpy(info.deviceName, page.name, sizeof info.deviceName);
    if (page.hasVersion) {
      std::memcpy(info.versionText, page.versionText, sizeof info.versionText);
      info.firmwareVersion = page.firmwareVersion;
    }
    // Too old for the settings engine, which reports it as unsupported.
    if (page.tooOld) return -13;
    if (page.hasRadioMode) info.radioMode = page.radioMode;
    if (page.hasWakeInterval) info.measurementInterval = page.wakeInterval;
    if (page.hasResets) context.resetCount = page.resets;
  }

  // A transaction result of zero or less, or any parse error, clears name, version, interval and
  // radio mode. The -13 return above leaves the copied name and version in place.
  if (result <= 0 || errors != 0) {
    DeviceLog(context, kLogError, "ParseShowCommand failed with errors %d and %d (%d ms)", result,
              errors, elapsed);
    info.deviceName[0] = '\0';
    info.versionText[0] = '\0';
    info.firmwareVersion = -1;
    info.measurementInterval = -1;
    info.radioMode = 0;
    return -30;
  }
  DeviceLog(context, kLogError, "ParseShowCommand found %s:%s:%d:%d:%d (%d ms)", info.deviceName,
            info.versionText, info.radioMode, info.measurementInterval,
            static_cast<int>(context.resetCount), elapsed);
  return 1;
}

}  // namespace kivo
