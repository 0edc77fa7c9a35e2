// The five-value settings of the sensor ports: configuration and depths.
#include <cstdio>
#include <cstring>

#include "device/device_info.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "device/setting_commands.h"
#include "device/setting_exchange.h"

namespace kivo {
namespace {

// `line` holds each command and log line. Half of it holds the five values, each of which is at
// most three digits after StoredValue.
constexpr std::size_t kLineBytes = 128;
// This value fills every depth when the depth capability is missing on a read.
constexpr uint8_t kNoDepth = 255;

// Describes one five-value port setting. `capability` is the bit that gates both reading and
// writing it.
struct PortSetting {
  const char* member;
  const char* key;  // "-ports"
  uint32_t capability;
  uint8_t fillWithout;     // what a read without the capability leaves in every port
  const char* valuesName;  // "ports", "port depths" in the "only found" line
  const char* setPhrase;   // "set ports to"
  const char* readPhrase;  // ": ports are"
};

constexpr PortSetting kPorts{"PortsCommand", "-ports",       kCapPorts,    0,
                             "ports",        "set ports to", ": ports are"};
constexpr PortSetting kDepths{"DepthCommand", "-depth",        kCapLoggerSettings, kNoDepth,
                              "port depths",  "set depths to", ": depths are"};

// Clamps a parsed number into a byte: -5 gives 0, 300 gives 255, and 42 stays 42.
uint8_t StoredValue(int value) {
  if (value < 0) return 0;
  return value > 255 ? 255 : static_cast<uint8_t>(value);
}

int PortMember(KivoSerial& context, const PortSetting& s, uint8_t* values, int direction) {
  SettingExchange x(context, s.member);
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (values == nullptr) return x.Fail(-10);
  // Without the capability, a read still fills all kSensorPorts entries with fillWithout (0 for
  // ports, 255 for depths) before failing. A write leaves the values untouched.
  if (!(context.info.capabilities & s.capability)) {
    if (direction == kSettingsRead) std::memset(values, s.fillWithout, kSensorPorts);
    return x.Fail(-1);
  }
  char line[kLineBytes];
  char text[kLineBytes / 2];
  if (direction == kSettingsWrite) {
    // The write always sends exactly values[0] to values[4], space-separated; for example, "set
    // -ports 1 0 3 0 0\r".
    std::snprintf(text, sizeof text, "%d %d %d %d %d", values[0], values[1], values[2], values[3],
                  values[4]);
    std::snprintf(line, sizeof line, "set %s %s\r", s.key, text);
    int result = x.Set(line);
    if (result < 0) return x.Fail(result);
    std::snprintf(line, sizeof line, "%s %s", s.setPhrase, text);
    x.Note(line);
    return 1;
  }
  std::snprintf(line, sizeof line, "get %s\r", s.key);
  char reply[kSettingReplyBytes] = {};
  int result = x.Get(line, reply, sizeof reply);
  if (result < 0) return x.Fail(result);
  int read[kSensorPorts] = {};
  // sscanf returns EOF (negative) on an empty reply, which the message below reports as 0 found.
  int found =
      std::sscanf(reply, "%d %d %d %d %d", &read[0], &read[1], &read[2], &read[3], &read[4]);
  if (found < kSensorPorts) {
    std::snprintf(line, sizeof line, "only found %d of %d %s", found < 0 ? 0 : found, kSensorPorts,
                  s.valuesName);
    x.Note(line);
    return x.Fail(-30);
  }
  // Values are copied only after all of them parsed, so a partial reply leaves the caller's array
  // unchanged.
  for (int i = 0; i < kSensorPorts; ++i) values[i] = StoredValue(read[i]);
  std::snprintf(line, sizeof line, "%s %d %d %d %d %d", s.readPhrase, values[0], values[1],
                values[2], values[3], values[4]);
  x.Note(line);
  return 1;
}

}  // namespace

int PortsCommand(KivoSerial& context, uint8_t* ports, int direction) {
  return PortMember(context, kPorts, ports, direction);
}

int DepthCommand(KivoSerial& context, uint8_t* depths, int direction) {
  return PortMember(context, kDepths, depths, direction);
}

}  // namespace kivo
