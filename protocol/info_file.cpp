#include "protocol/info_file.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "protocol/kivo_protocol.h"
#include "protocol/protocol_log.h"
#include "sdi12/kivo_sdi12.h"
#include "sdi12/sensor_settings.h"
#include "transport/platform.h"
#include "transport/serial_port.h"

namespace kivo {
namespace {

constexpr const char* kHeader = "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n";
constexpr std::string_view kSensorTypeValue = "Digital Sensor";
constexpr std::size_t kPortChars = 255;

// A value goes between double quotes on one line, so it may hold neither.
bool Storable(std::string_view value) {
  return value.find_first_of("\"\r\n") == std::string_view::npos;
}

// The value of the first line that starts with `key` and "=\"": everything after
// that quote up to the closing quote (or the line's end); nothing when no line has it.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view key) {
  for (std::size_t line = 0; line < text.size();) {
    std::string_view rest = text.substr(line);
    if (rest.substr(0, key.size()) == key && rest.substr(key.size(), 2) == "=\"") {
      rest.remove_prefix(key.size() + 2);
      return rest.substr(0, rest.find_first_of("\"\r\n"));
    }
    const std::size_t next = text.find('\n', line);
    if (next == std::string_view::npos) break;
    line = next + 1;
  }
  return std::nullopt;
}

std::string TextValue(std::string_view text, std::string_view key, std::size_t capacity) {
  const std::optional<std::string_view> value = FindValue(text, key);
  return value ? std::string(value->substr(0, capacity)) : std::string();
}

// A decimal number at the start of `value`, or nothing when it has no digits.
std::optional<long> Number(std::string_view value) {
  std::size_t i = 0;
  const bool negative = !value.empty() && value[0] == '-';
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) ++i;
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return std::nullopt;
  long number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = (number * 10 + (value[i] - '0')) % 0x10000;  // only the low bits matter
  }
  return negative ? -number : number;
}

// Writes `text` to a temporary file beside `path`, flushes it to disk and renames it
// over `path`. Returns 1 or minus the errno; the temporary file never stays behind.
int ReplaceFile(const std::string& path, const std::string& text, KivoLog* log) {
  const char* step = "open";
  const int error = ReplaceFileDurably(path, text, &step);
  if (error != 0) {
    ProtocolLog(log, kLogError, "WriteInfoFile got error %d trying to %s settings file %s", error,
                step, path.c_str());
    return -error;
  }
  return 1;
}

// The whole file as text (cut at a NUL byte, which no text holds). Returns 1 or a code.
int ReadText(const char* path, std::string* text) {
  if (path == nullptr || path[0] == '\0') return kInfoFileNoPath;
  ReadOnlyFile file;
  if (const int error = file.Open(path, false); error != 0) {
    switch (error) {
      case ENOENT:
        return kInfoFileMissing;
      case EACCES:
      case EPERM:
        return kInfoFileAccessDenied;
      case EBADF:
        return kInfoFileBadHandle;
      default:
        return -error;
    }
  }
  int result = 1;
  try {
    char chunk[4096];
    for (;;) {
      const long n = file.Read(chunk, sizeof chunk);
      if (n < 0) {
        result = static_cast<int>(n);
        break;
      }
      if (n == 0) break;
      text->append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    result = kInfoFileNoMemory;
  }
  if (result > 0) text->resize(std::string_view(text->c_str()).size());
  return result;
}

}  // namespace

namespace {

int WriteSensorText(const KivoSDI12& sdi, const char* path, KivoLog* log, const std::string& port) {
  static const std::string kNoValue;
  if (path == nullptr || path[0] == '\0') return kInfoFileNoPath;

  struct Field {
    const char* name;
    const std::string& value;
    std::size_t capacity;
  };
  const Field fields[] = {
      {"identity", sdi.identity, std::string::npos},
      {"calibration", sdi.calibration, kInfoFileCalibrationChars},
      {"calibration2", sdi.calibration2, kInfoFileCalibrationChars},
      {"sn", sdi.sn, kInfoFileSerialNumberChars},
      {"calibrationXO", sdi.calibrationXOValid ? sdi.calibrationXO : kNoValue,
       kInfoFileCalibrationChars},
  };
  for (const Field& field : fields) {
    if (!Storable(field.value) || field.value.size() > field.capacity) {
      ProtocolLog(log, kLogError,
                  "WriteInfoFile refused %s \"%s\": a settings file cannot hold it (double "
                  "quote, line end, or more than %zu characters)",
                  field.name, field.value.c_str(), field.capacity);
      return kInfoFileBadValue;
    }
  }
  const char address = sdi.address;
  if (address == '\0' || !Storable(std::string_view(&address, 1))) {
    ProtocolLog(log, kLogError,
                "WriteInfoFile refused address code %d: a settings file cannot "
                "hold it",
                static_cast<unsigned char>(address));
    return kInfoFileBadValue;
  }

  std::string text = kHeader;
  text += "type=\"Digital Sensor\"\r\n";
  text += "identity=\"" + sdi.identity + "\"\r\n";
  text += std::string("address=\"") + address + "\"\r\n";
  text += "addressInt=\"" + std::to_string(static_cast<int>(address)) + "\"\r\n";
  text += "calibration=\"" + sdi.calibration + "\"\r\n";
  text += "calibration2=\"" + sdi.calibration2 + "\"\r\n";
  text += "sn=\"" + sdi.sn + "\"\r\n";
  // Only a sensor with a third calibration gets its line, after the documented ones,
  // so that an interrupted update cannot lose it; readers that do not know the key
  // pass over it.
  if (sdi.calibrationXOValid) text += "calibrationXO=\"" + sdi.calibrationXO + "\"\r\n";
  // The type decides which calibrations a restore writes back; a freshly flashed
  // sensor may not report it yet, so the file carries it too.
  if (sdi.sensorType != 0) {
    text += "sensorType=\"" + std::to_string(static_cast<unsigned>(sdi.sensorType)) + "\"\r\n";
  }
  // Where the capture was taken: a sensor that cannot tell its serial number is
  // offered the captures of its own port first.
  if (!port.empty()) {
    if (!Storable(port) || port.size() > kPortChars) {
      ProtocolLog(log, kLogError,
                  "WriteInfoFile refused port \"%s\": a settings file cannot hold it",
                  port.c_str());
      return kInfoFileBadValue;
    }
    text += "port=\"" + port + "\"\r\n";
  }
  return ReplaceFile(path, text, log);
}

}  // namespace

int WriteSensorInfoFile(const KivoSDI12& sdi, const char* path, KivoLog* log) {
  return WriteSensorText(sdi, path, log, std::string());
}

int ParseSensorInfoText(std::string_view text, KivoSDI12& sdi) {
  const std::optional<std::string_view> kind = FindValue(text, "type");
  if (!kind || *kind != kSensorTypeValue) return kInfoFileNotSensorFile;

  // The code is what counts; the address line is the fall-back for a file without it.
  char address = sdi.address;
  const std::optional<std::string_view> code = FindValue(text, "addressInt");
  const std::optional<long> number = code ? Number(*code) : std::nullopt;
  const std::optional<std::string_view> character = FindValue(text, "address");
  if (number) {
    address = static_cast<char>(static_cast<unsigned char>(*number & 0xFF));
  } else if (character && character->size() == 1) {
    address = (*character)[0];
  }
  sdi.address = address;
  sdi.calibration = TextValue(text, "calibration", kInfoFileCalibrationChars);
  sdi.calibration2 = TextValue(text, "calibration2", kInfoFileCalibrationChars);
  sdi.sn = TextValue(text, "sn", kInfoFileSerialNumberChars);
  // A third calibration comes only from the file: one left in memory by an earlier
  // capture belongs to another sensor.
  const std::optional<std::string_view> third = FindValue(text, "calibrationXO");
  sdi.calibrationXOValid = third.has_value();
  sdi.calibrationXO = third ? TextValue(text, "calibrationXO", kInfoFileCalibrationChars) : "";
  // Files with only the seven original lines (see info_file.h) record no type: 0 tells
  // the caller to learn it.
  const std::optional<std::string_view> type = FindValue(text, "sensorType");
  const std::optional<long> typeCode = type ? Number(*type) : std::nullopt;
  sdi.sensorType =
      typeCode && *typeCode > 0 && *typeCode < 256 ? static_cast<uint8_t>(*typeCode) : 0;
  return 1;
}

int ReadSensorInfoFile(KivoSDI12& sdi, const char* path) {
  std::string text;
  const int result = ReadText(path, &text);
  return result < 0 ? result : ParseSensorInfoText(text, sdi);
}

int WriteInfoFile(Kivo_protocol& context, const char* path) {
  if (path == nullptr || path[0] == '\0') return kInfoFileNoPath;
  if (context.deviceType != kDigitalSensorInstrumentType) return kInfoFileNoLayout;
  return WriteSensorInfoFile(context.sdi, path, context.log);
}

int ReadInfoFile(Kivo_protocol& context, const char* path) {
  std::string text;
  const int result = ReadText(path, &text);
  if (result < 0) return result;
  if (context.deviceType != kDigitalSensorInstrumentType) return kInfoFileNoLayout;
  return ParseSensorInfoText(text, context.sdi);
}

int ReadSettingsFile(const char* path, SensorSettings* settings, std::string* port) {
  std::string text;
  int result = ReadText(path, &text);
  if (result < 0) return result;
  SerialPort unused;
  KivoSDI12 sdi(nullptr, unused);
  result = ParseSensorInfoText(text, sdi);
  if (result < 0) return result;
  sdi.identity = TextValue(text, "identity", kSdiIdentityChars);
  *settings = SDITakeSettings(sdi);
  if (port != nullptr) *port = TextValue(text, "port", kPortChars);
  return 1;
}

int WriteSettingsFile(const SensorSettings& settings, const char* path, KivoLog* log,
                      const std::string& port) {
  SerialPort unused;
  KivoSDI12 sdi(nullptr, unused);
  SDIPutSettings(sdi, settings);
  return WriteSensorText(sdi, path, log, port);
}

}  // namespace kivo
