#include "protocol/settings_capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "protocol/info_file.h"
#include "protocol/kivo_protocol.h"
#include "protocol/protocol_log.h"
#include "sdi12/kivo_sdi12.h"
#include "transport/serial_port.h"

namespace kivo {
namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// True when the file at `path` is a settings file holding exactly what `sdi` would
// write back; then replacing it loses nothing.
bool HoldsSameSettings(const std::string& path, const KivoSDI12& sdi) {
  SerialPort unused;
  KivoSDI12 earlier(nullptr, unused);
  if (ReadSensorInfoFile(earlier, path.c_str()) < 0) return false;
  return earlier.address == sdi.address && earlier.calibration == sdi.calibration &&
         earlier.calibration2 == sdi.calibration2 && earlier.sn == sdi.sn &&
         earlier.calibrationXOValid == sdi.calibrationXOValid &&
         earlier.calibrationXO == sdi.calibrationXO;
}

// Moves an earlier run's settings file out of the way unless it holds what the new
// capture holds. Returns 1 or minus the errno of a failed rename.
int KeepEarlierFile(Kivo_protocol& context, const std::string& path) {
  if (!Exists(path) || HoldsSameSettings(path, context.sdi)) return 1;
  const std::string kept = KeptSettingsPath(path);
  if (std::rename(path.c_str(), kept.c_str()) != 0) {
    const int err = errno;
    ProtocolLog(context.log, kLogError,
                "DPSaveInfo could not keep the settings file of an earlier run %s (error %d)",
                path.c_str(), err);
    return -err;
  }
  ProtocolLog(context.log, kLogError, "DPSaveInfo kept the settings file of an earlier run as %s",
              kept.c_str());
  return 1;
}

// The settings file does not hold the sensor type, which decides which calibrations
// are written back; the running firmware knows it (whatever type an earlier run left
// in memory may be another sensor's). The type's fall-back identifies the sensor,
// which must not replace the address the file holds.
void LearnSensorType(KivoSDI12& sdi) {
  const char address = sdi.address;
  sdi.sensorType = 0;
  sdi.typeIsNumeric = false;
  sdi.identity.clear();
  SDIGetSensorType(sdi);
  sdi.address = address;
}

}  // namespace

std::string KeptSettingsPath(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".kept-" + stamp;
  std::string candidate = base;
  for (int n = 2; Exists(candidate); ++n) candidate = base + "-" + std::to_string(n);
  return candidate;
}

int DPSaveInfo(Kivo_protocol& context, const char* path) {
  int result = context.deviceType == kDigitalSensorInstrumentType
                   ? SDIGetSensorSettings(context.sdi)
                   : kCaptureNoBranch;
  if (result < 0) {
    ProtocolLog(context.log, kLogError,
                "DPSaveInfo received error %d trying to collect device settings", result);
    return result;
  }
  context.settingsSaved = true;

  if (path != nullptr && path[0] != '\0') result = KeepEarlierFile(context, path);
  if (result > 0) result = WriteInfoFile(context, path);
  if (result < 0) {
    ProtocolLog(context.log, kLogError,
                "DPSaveInfo received error %d trying to save device settings to a temp file",
                result);
    return result;
  }
  ProtocolLog(context.log, kLogSuccess,
              "DPSaveInfo successfully retrieved and saved device settings to a temp file");
  return 1;
}

int DPRestoreInfo(Kivo_protocol& context, const char* path, const char* /*serialNumber*/) {
  bool fromFile = false;
  if (!context.settingsSaved) {
    const int read = ReadInfoFile(context, path);
    if (read < 0) {
      ProtocolLog(context.log, kLogError,
                  "DPRestoreInfo received error %d trying to read device settings from %s", read,
                  path != nullptr ? path : "");
      return read;
    }
    context.settingsSaved = true;
    fromFile = true;
  }

  int result = kCaptureNoBranch;
  if (context.deviceType == kDigitalSensorInstrumentType) {
    if (fromFile) LearnSensorType(context.sdi);
    result = SDISetSensorSettings(context.sdi);
  }
  ProtocolLog(context.log, kLogSuccess, "DPRestoreInfo successfully restored device setting");
  return result;
}

}  // namespace kivo
