/*
 * Formats device log messages in a local buffer and passes them to the context's log sink, tagged
 * by the port or by a tag the caller gives. Both entry points go through Emit, which skips
 * formatting when no sink is set or the level is disabled.
 */
#include "device/device_log.h"

#include <cstdarg>
#include <cstdio>

#include "device/kivo_serial.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

void Emit(const KivoSerial& context, uint32_t level, const char* tag, const char* format,
          va_list args) {
  if (context.log == nullptr || !context.log->Enabled(level)) return;
  char message[kResponseChars + 256];
  std::vsnprintf(message, sizeof message, format, args);
  // Passed through "%s" so that percent signs in the formatted text are not read as directives.
  context.log->Print(level, tag, "%s", message);
}

}  // namespace

void DeviceLog(const KivoSerial& context, uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(context, level, DSTag(context.port), format, args);
  va_end(args);
}

void DeviceLogTagged(const KivoSerial& context, uint32_t level, const char* tag, const char* format,
                     ...) {
  va_list args;
  va_start(args, format);
  Emit(context, level, tag, format, args);
  va_end(args);
}

}  // namespace kivo
