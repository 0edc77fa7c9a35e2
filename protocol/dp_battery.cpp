// The communication device's battery charge.
#include "device/device_command.h"
#include "device/device_replies.h"
#include "protocol/kivo_protocol.h"
#include "protocol/protocol_log.h"

namespace kivo {
namespace {

constexpr uint32_t kBatteryTimeoutMs = 2000;
// Size of the reply buffer, and also the capacity handed to DeviceCommand.
constexpr uint32_t kReplyBytes = 32;

}  // namespace

// Returns 1 with the percentage, -10 when `percent` is null, DeviceCommand's own result when that
// is zero or negative, or -30 when the reply does not parse. Every failure after the null check
// sets `percent` to -1.
int DPCheckBattery(Kivo_protocol& context, int32_t* percent) {
  if (percent == nullptr) return -10;
  char reply[kReplyBytes] = {};
  uint32_t capacity = kReplyBytes;
  int32_t elapsed = 0;
  int result = DeviceCommand(context.device, "get -batt\r", '>', kBatteryTimeoutMs, reply,
                             &capacity, &elapsed);
  // A zero from DeviceCommand counts as failure too and is passed back unchanged.
  if (result <= 0) {
    *percent = -1;
    return result;
  }
  int32_t value = 0;
  if (!ParseBatteryReply(reply, &value)) {
    *percent = -1;
    ProtocolLog(context.log, kLogError, "DPCheckBattery failed to parse battery power (%d ms)",
                elapsed);
    return -30;
  }
  *percent = value;
  ProtocolLog(context.log, kLogSuccess, "DPCheckBattery: %d%% battery (%d ms)", value, elapsed);
  return 1;
}

}  // namespace kivo
