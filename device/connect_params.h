// A request to connect to a device, and the connection kinds.
#pragma once

#include <cstdint>

#include "transport/serial_port.h"

namespace kivo {

enum ConnectionKind : uint8_t {
  kNotConnected = 0,
  kDirectSerial = 10,
  kRadioLink = 30,
};

constexpr int kLoginNameChars = 8;

struct ConnectParams {
  // Room for any device path, not just a COM name: /dev/pts/17, /dev/ttyUSB0, or a
  // long /dev/serial/by-id name.
  char portName[kPortPathChars + 1] = {};
  uint8_t kind = kNotConnected;  // in the context's copy: the connection state
  uint8_t baudSelector = 0;      // index into the host rate table; 0 is taken as 2 (9600)
  char loginName[kLoginNameChars + 1] = {};
  int32_t radioChannel = 0;
  int32_t radioSubChannel = 0;
  bool configureRadio = false;
};

}  // namespace kivo
