// Taking a device connection from a port name to a logged-in device, and back.
#pragma once

#include <cstdint>

namespace kivo {

struct ConnectParams;
struct DeviceOptions;
struct KivoSerial;

// write false: copies the context's options into `options`. write true: checks
// them (tries 0 to 12, where 0 becomes 3 or 5 in the caller's record; echo mode 0 to
// 3; extra time-out up to 30000 ms), stores them and sets the context's tries.
// Returns 1, -10 (no options) or -11.
int ConfigureDevice(KivoSerial& context, DeviceOptions* options, bool write);

// Opens the port at 9600 baud unless the context is already connected, stores the
// request and logs in. The request's baud selector is updated to the rate in use.
// Direct serial (10) and radio (30) are served; on the radio kind with configure
// radio set, the host's radio module is first set to the request's channel and
// sub-channel (-23 when that fails). The other kinds give -13. Returns 1, -10,
// -11, -13, -20, -23, -60, the port driver's code (-2 no such port, -5 in use) or
// the login's failure.
int ConnectDevice(KivoSerial& context, ConnectParams* request);

// Direct serial login: identifies the device at 9600 baud and, when it can, moves
// both ends to the selector's rate (the selector becomes 2 when they stay at 9600).
// On a radio link: logs in by name (or to whoever answers a query when the name is
// empty), see RadioDeviceLogin. Returns 1, -10, -20 (nothing listening, or the host
// cannot change its rate), -33 (a relay) or the identification's failure.
int DeviceLogin(KivoSerial& context, const char* loginName, uint8_t* baudSelector);

// Sends the device back to 9600 baud (a radio logger: logs it out, unless `quiet`),
// forgets its settings and closes the port (keeps it open at 9600 with the
// keep-open option). Returns 1, 0 when not connected, or -22 when a radio logger
// kept answering or was not logged out (quiet).
int DisconnectDevice(KivoSerial& context, bool quiet);

}  // namespace kivo
