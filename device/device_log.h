// Logging of the device command library: through the context's log sink, tagged
// with the port name (or "KivoSerial" while no port is open).
#pragma once

#include <cstdint>

#include "transport/kivo_log.h"

namespace kivo {

struct KivoSerial;

void DeviceLog(const KivoSerial& context, uint32_t level, const char* format, ...)
    KIVO_PRINTF_FORMAT(3, 4);
void DeviceLogTagged(const KivoSerial& context, uint32_t level, const char* tag, const char* format,
                     ...) KIVO_PRINTF_FORMAT(4, 5);

}  // namespace kivo
