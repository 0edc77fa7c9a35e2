// The instrument-protocol context the application talks to: it owns the device
// connection on the serial port and remembers the device it is connected to.
#pragma once

#include <cstdint>

#include "device/device_info.h"
#include "device/kivo_serial.h"
#include "protocol/instrument_identity.h"
#include "sdi12/kivo_sdi12.h"

namespace kivo {

class KivoLog;

// What DPConnect keeps of the connected device.
struct ConnectionRecord {
  bool connected = false;
  uint8_t deviceType = 0;  // device type code of the device library (8 Sorvel, 10 Pravik)
  char versionText[kDeviceVersionTextChars + 1] = {};
  int32_t firmwareVersion = 0;
};

struct Kivo_protocol {
  explicit Kivo_protocol(KivoLog* log);
  ~Kivo_protocol();
  Kivo_protocol(const Kivo_protocol&) = delete;
  Kivo_protocol& operator=(const Kivo_protocol&) = delete;

  KivoSerial device;  // the device connection; its port is the one port of the program
  ConnectionRecord connection;
  uint8_t deviceType = 0;       // instrument type whose settings are captured
  InstrumentIdentity identity;  // of the connected device
  bool settingsSaved = false;
  KivoLog* log = nullptr;  // not owned; may be absent
  // The SDI-12 context of the attached sensor, on the device connection's port. It
  // stands after `log` so that it is built with the log the constructor stored.
  KivoSDI12 sdi{log, device.port};
};

// Connects to the communication device on `portName` and identifies it. Returns 1;
// -10 (missing argument), -11 (port name too long), -2 / -5 (no such port / in use),
// -20 (nothing answered), -80 / -81 (a bootstrap loader answered), -120 (a device
// this updater cannot work with) or another code passed up from the device library.
int DPConnect(Kivo_protocol& context, const char* portName, uint8_t baudSelector,
              uint32_t serialTries, InstrumentIdentity* identity);

// Ends the connection; "logout\r" first when asked and the device expects it.
// Returns the disconnect's result. The identity and captured settings stay.
int DPDisconnect(Kivo_protocol& context, bool sendLogout);

// Reads the device's battery charge in percent ("get -batt\r"). Returns 1, -10, -30
// (reply not a number) or a transaction code (then percent is -1).
int DPCheckBattery(Kivo_protocol& context, int32_t* percent);

}  // namespace kivo
