// Capture of the attached sensor's settings before its firmware is replaced, and
// their restore afterwards. The capture is held in the KivoSDI12 and in a settings
// file, so a later run can restore what an interrupted one captured.
#pragma once

namespace kivo {

struct Kivo_protocol;

constexpr int kCaptureNoBranch = -13;

// Captures the settings of the device of the context's deviceType (10, "Digital
// Sensor": SDIGetSensorSettings) and writes them to the settings file at `path`
// (the update run asks the SettingsStore for a path no other capture has). Returns 1
// or a negative code: from
// the capture (nothing written, settingsSaved unchanged) or from the file (the
// capture stays in memory and settingsSaved is set).
int DPSaveInfo(Kivo_protocol& context, const char* path);

// Writes the captured settings back (SDISetSensorSettings for a digital sensor).
// When nothing was captured in this run (settingsSaved false) they are first read
// from the settings file at `path`. serialNumber is a replacement serial number for
// instruments and is not used for a digital sensor (may be null). Returns the
// restore's result, or the file's error code (nothing sent then).
int DPRestoreInfo(Kivo_protocol& context, const char* path, const char* serialNumber);

}  // namespace kivo
