/*
 * Initializes the context's device connection with no port handle, and releases it when the
 * context is destroyed.
 */
#include "protocol/kivo_protocol.h"

namespace kivo {

Kivo_protocol::Kivo_protocol(KivoLog* log) : log(log) {
  InitDeviceContext(device, log);
  device.port.handle = kNoHandle;
}

Kivo_protocol::~Kivo_protocol() {
  ReleaseDevice(device);
}

}  // namespace kivo
