// Connecting to the communication device and ending the connection.
#include <cstring>

#include "device/connect_params.h"
#include "device/device_command.h"
#include "device/device_connection.h"
#include "device/device_options.h"
#include "device/device_settings.h"
#include "protocol/kivo_protocol.h"
#include "protocol/protocol_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// Time allowed for the "logout" reply when disconnecting.
constexpr uint32_t kLogoutTimeoutMs = 2000;
constexpr uint32_t kReplyBytes = 32;
// Pause taken after the device is disconnected, before DPDisconnect returns.
constexpr uint32_t kAfterDisconnectPauseMs = 100;

// Connect, make sure type and version are known, and read the version text into
// `identity`. The first failure ends the run.
int ConnectAndIdentify(Kivo_protocol& context, ConnectParams& request, DeviceInfo& info,
                       InstrumentIdentity* identity) {
  int result = ConnectDevice(context.device, &request);
  if (result < 0) return result;
  uint32_t mask = 0;
  // `mask` is filled by the read and then ignored; only `info` is used from here on.
  result = DeviceSettings(context.device, &info, &mask, kSettingsRead);
  if (result < 0) return result;
  // The parse result becomes the connection's result: 1, -10, or -30 for a text that does not scan
  // or names no known type.
  return ParseInstrumentVersion(info.versionText, identity);
}

}  // namespace

// Configures the device, connects over the named serial port, and identifies the instrument. It
// maps the outcomes to -20, -80/-81 and -120, or passes back other errors. The context's
// connection state and identity are written only on success.
int DPConnect(Kivo_protocol& context, const char* portName, uint8_t baudSelector,
              uint32_t serialTries, InstrumentIdentity* identity) {
  if (portName == nullptr || portName[0] == '\0' || identity == nullptr) return -10;
  ConnectParams request;
  // A name as long as the buffer or longer gives -11, so the copy below always fits with its
  // terminator.
  if (std::strlen(portName) >= sizeof request.portName) return -11;

  DeviceOptions options;
  options.serialTries = serialTries;
  // Only serial attempts are made, none by radio.
  options.radioTries = 0;
  int result = ConfigureDevice(context.device, &options, true);
  if (result < 0) {
    ProtocolLog(context.log, kLogError,
                "DPConnect received error %d trying to configure Sorvel_Prototcol", result);
    return result;
  }

  std::strcpy(request.portName, portName);
  request.kind = kDirectSerial;
  request.baudSelector = baudSelector;
  DeviceInfo info;
  result = ConnectAndIdentify(context, request, info, identity);

  // The connection worked, but the identified type or version is not supported.
  if (result > 0 && !identity->supported) {
    ProtocolLog(context.log, kLogError, "DPConnect this firmware version is not supported");
    return -120;
  }
  if (result == -20) {
    ProtocolLog(context.log, kLogSuccess, "DPConnect couldn't connect.");
    return -20;
  }
  // Passed back unchanged, and logged as a finding rather than an error.
  if (result == -80 || result == -81) {
    ProtocolLog(context.log, kLogSuccess, "DPConnect found the KivoBSL listening (%d)", result);
    return result;
  }
  // -30 comes from ParseInstrumentVersion (a text that does not scan or an unknown type); it and
  // -32 both turn into -120.
  if (result == -30 || result == -32) {
    ProtocolLog(context.log, kLogError, "DPConnect this device must not be supported");
    return -120;
  }
  if (result < 0) {
    ProtocolLog(context.log, kLogError, "DPConnect received error %d trying to connect to device",
                result);
    return result;
  }

  context.connection.connected = true;
  context.connection.deviceType = info.deviceType;
  std::memcpy(context.connection.versionText, info.versionText,
              sizeof context.connection.versionText);
  context.connection.firmwareVersion = info.firmwareVersion;
  context.deviceType = identity->type;
  context.identity = *identity;
  ProtocolLog(context.log, kLogSuccess, "DPConnect successfully connected to device");
  // `result` is 1 here: the value ParseInstrumentVersion gave.
  return result;
}

// Sends "logout" only when the identity needs it and the caller asks for it. Its reply and result
// are ignored, so the disconnect always follows. The return value is DisconnectDevice's.
int DPDisconnect(Kivo_protocol& context, bool sendLogout) {
  if (context.identity.needsLogout && sendLogout) {
    char reply[kReplyBytes] = {};
    uint32_t capacity = kReplyBytes;
    DeviceCommand(context.device, "logout\r", '>', kLogoutTimeoutMs, reply, &capacity, nullptr);
  }
  int result = DisconnectDevice(context.device, false);
  PumpDelay(kAfterDisconnectPauseMs);
  return result;
}

}  // namespace kivo
