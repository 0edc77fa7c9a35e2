// Logging of the instrument protocol, tagged "Kivo_protocol".
#pragma once

#include <cstdint>

#include "transport/kivo_log.h"

namespace kivo {

constexpr const char* kProtocolLogTag = "Kivo_protocol";

template <typename... Args>
void ProtocolLog(KivoLog* log, uint32_t level, const char* format, Args... args) {
  // A null log drops the message.
  if (log == nullptr) return;
  // With no arguments the text is printed through "%s", so a percent sign in it prints as itself.
  if constexpr (sizeof...(Args) == 0) {
    log->Print(level, kProtocolLogTag, "%s", format);
  } else {
    log->Print(level, kProtocolLogTag, format, args...);
  }
}

}  // namespace kivo
