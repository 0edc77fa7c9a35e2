/*
 * Checks a proposed device name for length, command words and characters unfit for a file name,
 * returning the code of the first check that fails.
 */
#include "device/device_name.h"

#include <cstring>

namespace kivo {
namespace {

constexpr std::size_t kMaxNameChars = 8;

// Words the device's command interpreter would read as something else.
constexpr const char* kReservedNames[] = {
    "ERROR", "Unsupported", "volt",   "show", "yes",  "hertz", "time", "dump", "erase",
    "login", "logout",      "query",  "help", "temp", "scan",  "term", "ping", "post",
    "get",   "set",         "teltst", "ack",  "nack", "OK",    "boot",
};

}  // namespace

int CheckDeviceName(KivoSerial& /*context*/, const char* name) {
  if (name == nullptr || name[0] == '\0') return -53;
  if (std::strlen(name) > kMaxNameChars) return -54;
  for (const char* reserved : kReservedNames) {
    // Matching is exact and case-sensitive: "show" is refused while "Show" passes.
    if (std::strcmp(name, reserved) == 0) return -52;
  }
  for (const char* c = name; *c != '\0'; ++c) {
    const unsigned char code = static_cast<unsigned char>(*c);
    // Each character is tested in this order, so 255 gives -50 rather than -56, and the first bad
    // character decides the code.
    if (code <= ' ' || code == 127 || code == 255) return -50;
    if (std::strchr("?\\\"/<>*|:;,", code) != nullptr) return -51;
    if (code > 127) return -56;
  }
  return 1;
}

}  // namespace kivo
