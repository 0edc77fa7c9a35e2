#include <cstdio>
#include <cstring>

#include "device/device_command.h"
#include "device/device_identification.h"
#include "device/device_log.h"
#include "device/device_types.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kShowReplyBytes = 180;
constexpr uint32_t kShowTimeoutMs = 1500;
constexpr int32_t kOldestSupportedVersion = 110;

// The text `offset` characters after the start of `label` in `reply`; null when the
// label is missing or the reply ends before the offset.
const char* ValueAfter(const char* reply, const char* label, std::size_t offset) {
  const char* found = std::strstr(reply, label);
  if (found == nullptr) return nullptr;
  if (std::strlen(found) < offset) return "";
  return found + offset;
}

}  // namespace

int ParseShowCommand(KivoSerial& context) {
  DeviceInfo& info = context.info;
  if (info.deviceType != kDeviceTuvim || info.newFirmware) {
    DeviceLog(context, kLogError,
              "ParseShowCommand doesn't work with devices running \"new\" firmware.");
    return -11;
  }
  info.serialNumber[0] = '\0';

  char reply[kShowReplyBytes] = {};
  uint32_t capacity = kShowReplyBytes;
  int32_t elapsed = 0;
  const int result =
      DeviceCommand(context, "show\r", '>', kShowTimeoutMs, reply, &capacity, &elapsed);

  int errors = 0;
  if (result > 0) {
    if (const char* value = ValueAfter(reply, "ID:", 4)) {
      if (std::sscanf(value, "%8s", info.deviceName) != 1) errors += 1;
    }
    if (const char* value = ValueAfter(reply, "Version:", 9)) {
      int major = 0;
      int minor = 0;
      int patch = 0;
      int fields = 0;
      if (std::sscanf(value, "%20s", info.versionText) == 1) {
        fields = std::sscanf(info.versionText, "%d.%1d%1d", &major, &minor, &patch);
      }
      if (fields < 2) {
        errors += 2;
      } else {
        info.firmwareVersion = major * 100 + minor * 10 + (fields == 3 ? patch : 0);
        if (info.firmwareVersion < kOldestSupportedVersion) return -13;
      }
    }
    if (const char* value = ValueAfter(reply, "Radio:", 7)) {
      if (std::sscanf(value, "%d", &info.radioMode) != 1) errors += 4;
    }
    if (const char* value = ValueAfter(reply, "Wake:", 6)) {
      if (std::sscanf(value, "%d", &info.measurementInterval) != 1) errors += 8;
    }
    if (const char* value = ValueAfter(reply, "Resets:", 8)) {
      if (std::sscanf(value, "%u", &context.resetCount) != 1) errors += 16;
    }
  }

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
