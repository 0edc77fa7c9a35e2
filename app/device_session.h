// Reaching the sensor behind the communication device outside an update: connect
// (bringing the device back from whatever mode a killed run left it in), check that
// it is a device that relays to the sensor, and switch it into pass-through. Used by
// the update run and by the technician's commands of the headless front end.
#pragma once

#include <string>

namespace kivo {

class KivoLog;
struct InstrumentIdentity;
struct Kivo_protocol;

// Sends "`", "!" and "`" on `portName`: from pass-through (also in the middle of a
// command), from the loader bridge and at the prompt the device ends at its prompt.
// Returns false when the port could not be opened or written.
bool ReturnDeviceToPrompt(const std::string& portName, KivoLog* log, int connectResult);

// DPConnect, and once more after ReturnDeviceToPrompt when the first attempt failed
// for any reason but a missing or busy port. Returns DPConnect's result.
int ConnectToDevice(Kivo_protocol& connection, const std::string& portName,
                    InstrumentIdentity& identity, KivoLog* log);

// ConnectToDevice, then pass-through ("[") for the SDI-12 layer. Returns 1, or the
// negative code; `problem` says in words what went wrong.
int OpenSensorSession(Kivo_protocol& connection, const std::string& portName, KivoLog* log,
                      std::string* problem);
// "`" and DPDisconnect.
void CloseSensorSession(Kivo_protocol& connection);

}  // namespace kivo
