#include "protocol/settings_capture.h"

#include <string>

#include "protocol/info_file.h"
#include "protocol/kivo_protocol.h"
#include "protocol/protocol_log.h"
#include "sdi12/kivo_sdi12.h"
#include "transport/serial_port.h"

namespace kivo {
namespace {

// A settings file of the original seven lines (info_file.h) does not hold the type, which
// decides which calibrations are written back; the running firmware knows it
// (whatever type an earlier run left in memory may be another sensor's). The type's
// fall-back identifies the sensor, which must not replace the address the file holds.
void LearnSensorType(KivoSDI12& sdi) {
  if (sdi.sensorType != 0) return;  // the file recorded it
  const char address = sdi.address;
  sdi.typeIsNumeric = false;
  sdi.identity.clear();
  SDIGetSensorType(sdi);
  sdi.address = address;
}

}  // namespace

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

  result = WriteInfoFile(context, path);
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
