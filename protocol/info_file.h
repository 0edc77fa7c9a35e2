// The settings file: a captured sensor's settings carried across a restart of the
// program. Plain ASCII lines of key="value" ending in "\r\n", after a fixed header:
//
//   ***** Auto-Generated Settings File -- DO NOT EDIT *****
//   (empty line)
//   type="Digital Sensor"
//   identity="<identity>"
//   address="<address character>"
//   addressInt="<address character code>"
//   calibration="<calibration>"
//   calibration2="<calibration2>"
//   sn="<sn>"
//   (the seven lines above are the original layout, which every version writes and
//   reads; the lines below were added later, and readers that do not know them pass
//   over them)
//   calibrationXO="<third calibration>"     (only for a sensor that has one)
//   sensorType="<type code in decimal>"     (when the capture knew the type)
//   port="<port it was taken on>"          (captures the update run keeps)
//
// Values are stored without escaping, so a value holding a double quote or a line
// end, or one longer than the reader keeps, is refused rather than written. The
// file is replaced as a whole (a temporary file beside it, flushed to disk, then
// renamed over it), so an interrupted write leaves the previous file intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

class KivoLog;
struct KivoSDI12;
struct SensorSettings;
struct Kivo_protocol;

constexpr int kInfoFileNoPath = -10;
constexpr int kInfoFileBadValue = -11;
constexpr int kInfoFileNoLayout = -13;
constexpr int kInfoFileNotSensorFile = -30;
constexpr int kInfoFileNoMemory = -60;
constexpr int kInfoFileMissing = -102;
constexpr int kInfoFileAccessDenied = -105;
constexpr int kInfoFileBadHandle = -106;

// The most characters of each value that a read keeps.
constexpr std::size_t kInfoFileCalibrationChars = 512;
// A serial number is kept as long as its write command can carry it.
constexpr std::size_t kInfoFileSerialNumberChars = 58;

// Writes the settings file of the context's deviceType (only 10, "Digital Sensor",
// has a layout here; other types give -13). Returns 1, -10, -11 (a value that cannot
// be stored), -13, or minus the errno of a failed file operation.
int WriteInfoFile(Kivo_protocol& context, const char* path);
// Reads the file into the context's KivoSDI12. Returns 1, -10 (no path), -13
// (deviceType is not 10), -30 (not a digital-sensor file; nothing changed), -60,
// -102 (no such file), -105 (access denied), -106 (the system refused the file
// handle) or minus another errno.
int ReadInfoFile(Kivo_protocol& context, const char* path);

// The digital-sensor layout itself, for a KivoSDI12 without a protocol context.
// `log` (may be null) receives the failure lines with the tag "Kivo_protocol".
int WriteSensorInfoFile(const KivoSDI12& sdi, const char* path, KivoLog* log);
int ReadSensorInfoFile(KivoSDI12& sdi, const char* path);
// Parses a settings file's text into `sdi` (address, calibrations, serial number; the
// third calibration only when the file has its line, else it is cleared; the type,
// 0 when the file records none): 1, or -30 changing nothing.
int ParseSensorInfoText(std::string_view text, KivoSDI12& sdi);

// Reads a settings file as a whole value, the identification included (the update
// run uses it to match a file to a sensor), and the port line into `port` when given
// (empty when the file has none). Returns 1 or ReadSensorInfoFile's codes.
int ReadSettingsFile(const char* path, SensorSettings* settings, std::string* port = nullptr);
// Writes `settings` in the layout of WriteSensorInfoFile, with the port line when
// `port` is not empty. Returns WriteSensorInfoFile's codes (-11 also for a port the
// file cannot hold).
int WriteSettingsFile(const SensorSettings& settings, const char* path, KivoLog* log,
                      const std::string& port = std::string());

}  // namespace kivo
