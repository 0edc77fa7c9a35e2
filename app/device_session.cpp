#include "app/device_session.h"

#include "device/device_types.h"
#include "protocol/instrument_identity.h"
#include "protocol/kivo_protocol.h"
#include "transport/kivo_log.h"
#include "transport/serial_port.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kControlPauseMs = 300;
constexpr uint32_t kLeaveBridgePauseMs = 500;
constexpr uint32_t kPassThroughPauseMs = 500;

void WriteControl(SerialPort& port, char c) {
  int written = 0;
  DSWrite(port, &c, 1, &written);
}

}  // namespace

// "`" takes the device back to its prompt from pass-through or the bridge, unless it
// is in the middle of a pass-through command (our own "get -ver" lines make one),
// where it is data: "!" then ends that command, and a second "`" leaves. At the
// prompt "!" only starts a line, which the "`" drops again; the loader behind the
// bridge never sees the "!".
bool ReturnDeviceToPrompt(const std::string& portName, KivoLog* log, int connectResult) {
  SerialPort line;
  line.log = log;
  if (DSOpen(line, portName.c_str(), 9600) < 0) {
    DSClose(line);
    return false;
  }
  bool sent = true;
  for (char c : {'`', '!', '`'}) {
    int written = 0;
    sent = sent && DSWrite(line, &c, 1, &written) == 1;
    PumpDelay(kControlPauseMs);
  }
  PumpDelay(kLeaveBridgePauseMs);
  DSFlush(line, 1);
  DSClose(line);
  if (sent && log != nullptr) {
    log->Print(kLogError, "KivoBSL Host",
               "DPConnect returned %d: sent \"`!`\" to bring the device back to its prompt",
               connectResult);
  }
  return sent;
}

int ConnectToDevice(Kivo_protocol& connection, const std::string& portName,
                    InstrumentIdentity& identity, KivoLog* log) {
  int result = DPConnect(connection, portName.c_str(), 2, 3, &identity);
  if (result < 0 && result != -2 && result != -5 && result != -10 && result != -11) {
    DPDisconnect(connection, false);
    if (ReturnDeviceToPrompt(portName, log, result)) {
      identity = InstrumentIdentity{};
      result = DPConnect(connection, portName.c_str(), 2, 3, &identity);
    }
  }
  return result;
}

int OpenSensorSession(Kivo_protocol& connection, const std::string& portName, KivoLog* log,
                      std::string* problem) {
  InstrumentIdentity identity;
  int result = ConnectToDevice(connection, portName, identity, log);
  if (result < 0) {
    *problem = result == -5   ? "the port is in use by another program"
               : result == -2 ? "there is no such port"
                              : "no communication device answered (error " +
                                    std::to_string(result) + "); check the cable and the port";
    return result;
  }
  const int type = connection.connection.deviceType;
  if (type != kDevicePravik && type != kDeviceSorvelCommDev) {
    *problem =
        std::string("the device is a ") + identity.name + ", not a Pravik or Sorvel Comm Device";
    DPDisconnect(connection, false);
    return -121;
  }
  connection.deviceType = kDigitalSensorInstrumentType;
  WriteControl(connection.device.port, '[');
  PumpDelay(kPassThroughPauseMs);
  return 1;
}

void CloseSensorSession(Kivo_protocol& connection) {
  WriteControl(connection.device.port, '`');
  DPDisconnect(connection, false);
}

}  // namespace kivo
