#include "app/sensor_update.h"

#include <cstdio>
#include <cstring>

#include "app/startup.h"
#include "device/device_command.h"
#include "device/device_types.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/instrument_identity.h"
#include "protocol/instrument_type_table.h"
#include "protocol/kivo_protocol.h"
#include "protocol/settings_capture.h"
#include "sdi12/kivo_sdi12.h"
#include "transport/kivo_log.h"
#include "transport/serial_port.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr int kLoaderRetries = 10;
constexpr uint32_t kLoaderBaud = 9600;
constexpr int kMinimumBatteryPercent = 10;
constexpr uint32_t kMinimumPravikVersion = 123;
constexpr uint32_t kLeaveBridgePauseMs = 500;
constexpr const char* kLiteratureAddress = "https://www.vazavad.com/support/literature";

}  // namespace

std::string VersionForDisplay(uint32_t version) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(version) / 100.0);
  return text;
}

bool SensorTypeAccepted(int32_t target, uint32_t code) {
  const char* family = nullptr;
  switch (target) {
    case 260:
      family = "sron";
      break;
    case 261:
      family = "ylk";
      break;
    case 262:
      family = "tjie";
      break;
    case 264:
      family = "hg";
      break;
    default:
      return static_cast<int64_t>(code) == target;
  }
  return code != 0 && code < 256 && std::strchr(family, static_cast<int>(code)) != nullptr;
}

SensorUpdate::SensorUpdate(UpdaterState& state, KivoLog* log, Kivo_protocol& connection,
                           KivoBSLHost& loader, InstrumentIdentity& identity, UpdateFrontEnd& ui)
    : state_(state),
      log_(log),
      connection_(connection),
      loader_(loader),
      identity_(identity),
      ui_(ui) {
  loader_.SetProgressHook([this](uint32_t total, uint32_t done, int phase, char operation) {
    return BSLProgress(total, done, phase, operation);
  });
}

SensorUpdate::~SensorUpdate() {
  loader_.SetProgressHook(nullptr);
}

std::string SensorUpdate::The() const {
  return "The " + state_.windowTitle;
}

std::string SensorUpdate::EncounteredError(int result) const {
  return The() + " encountered an error working with your " + state_.targetName +
         ".\n\nPlease try again.\n\n[Error " + std::to_string(result) + "]";
}

void SensorUpdate::ShowStatus(const std::string& text) {
  ui_.ShowStatus(text);
}

void SensorUpdate::SetBar(int position) {
  bar_ = position < 0 ? 0 : (position > 100 ? 100 : position);
  ui_.SetProgress(bar_);
}

void SensorUpdate::Report(const std::string& text, const std::string& title, ReportKind kind) {
  ui_.Report(text, title, kind);
  LogReport(log_, text);
}

bool SensorUpdate::Ask(const std::string& text, const std::string& title) {
  return ui_.Ask(text, title);
}

void SensorUpdate::WriteControl(char c) {
  int written = 0;
  DSWrite(connection_.device.port, &c, 1, &written);
}

bool SensorUpdate::BSLProgress(uint32_t, uint32_t, int, char operation) {
  if (operation == 'X') {
    StepBar(state_.eraseStep);
  } else if (operation == 'W') {
    uploadProgress_ += state_.uploadStep;
    SetBar(static_cast<int>(uploadProgress_ + 0.5f));
  }
  ui_.Pump();
  return state_.continueUpdate;
}

bool SensorUpdate::CheckFirmwareWindow(const InstrumentIdentity& identity) {
  if (!identity.versionRangeApplies) return true;
  std::string message;
  if (identity.version > identity.versionMax) {
    message = The() + " doesn't support this " + state_.targetName + "\nrunning version " +
              VersionForDisplay(identity.version) +
              ".\n\nThis updater only works with firmware version " +
              VersionForDisplay(identity.versionMax) + " (or older).";
  } else if (identity.version >= identity.versionMin) {
    return true;
  } else {
    message = The() + " doesn't support this " + state_.targetName + "\nrunning version " +
              VersionForDisplay(identity.version) +
              ".\n\nThis updater only works with firmware version " +
              VersionForDisplay(identity.versionMin) + " (or newer).";
  }
  if (state_.repMode || state_.factoryMode) {
    return Ask(message + "\n\nClick OK to force the update anyway." +
                   "\nClick CANCEL to quit the updater.",
               "Wrong Firmware Version");
  }
  Report(message, "Wrong Firmware Version");
  return false;
}

void SensorUpdate::ShowCalibrationNotice(uint32_t instrumentType) {
  if (instrumentType == 8) {
    Report(std::string("Updating the firmware in your Lumbra LX-4 requires you to calibrate\n") +
               "the internal sensors using the external sensor as a reference.\n\n" +
               "Please see your LX-4 user manual for probe calibration instructions.\n\n" +
               "Please also reset the Daylight Savings setting in your Lumbra LX-4.",
           "Please Calibrate Your LX-4", kReportWarning);
  } else if (instrumentType == 9) {
    Report(
        std::string("Updating the firmware in your Stomex requires you to calibrate\n") +
            "the the sensor head using the Vazavad-supplied calibration plate.\n\n" +
            "Please see the Stomex user manual (version 7 or newer) for\n" +
            "calibration instructions. The latest user manual is available for download from:\n" +
            kLiteratureAddress,
        "Please Calibrate Your Stomex", kReportWarning);
  }
}

void SensorUpdate::ClearCapturedSettings() {
  connection_.device.info = DeviceInfo{};
  SDIClearSettings(connection_.sdi);
  connection_.settingsSaved = false;
}

bool SensorUpdate::ReturnDeviceToPrompt(int connectResult) {
  DPDisconnect(connection_, false);
  SerialPort line;
  line.log = log_;
  if (DSOpen(line, state_.portName.c_str(), 9600) < 0) {
    DSClose(line);
    return false;
  }
  int written = 0;
  const char leave = '`';
  const bool sent = DSWrite(line, &leave, 1, &written) == 1;
  DSClose(line);
  if (sent && log_ != nullptr) {
    log_->Print(kLogError, "KivoBSL Host",
                "DPConnect returned %d: sent \"`\" to bring the device back to its prompt",
                connectResult);
  }
  PumpDelay(kLeaveBridgePauseMs);
  return sent;
}

int SensorUpdate::Run() {
  state_.updateRunning = true;
  state_.continueUpdate = true;
  SetBar(0);
  ui_.SetRunning(true);
  ui_.SetConnectLabel("Do NOT disconnect " + state_.targetName + " until finished.");
  state_.settingsPath = SettingsPath(state_.dataFolder, state_.targetName);
  ClearCapturedSettings();
  identity_ = InstrumentIdentity{};
  ShowStatus("Connecting to " + state_.targetName + "...");
  ui_.SetStatusVisible(true);
  const uint32_t start = MsClock();

  restoreFailed_ = false;
  int result = RunSensorUpdate();

  if (result < 0) {
    ui_.SetStatusVisible(false);
    SetBar(0);
    WriteControl('`');
    loader_.BSLRelease();
    DPDisconnect(connection_, false);
    ui_.SetConnectLabel("Connect " + state_.targetName + " to computer comm port.");
  } else {
    lastSeconds_ = static_cast<int>((MsClock() - start) / 1000);
    if (identity_.calibrationNotice) ShowCalibrationNotice(identity_.type);
    SetBar(100);
    ShowStatus("Successfully updated firmware in " + std::to_string(lastSeconds_) + " seconds.");
    ui_.Beep();
    ui_.Pump();
    if (log_ != nullptr) {
      log_->Print(kLogError, "KivoBSL Host", "Finished updating device in %d seconds",
                  lastSeconds_);
    }
    if (restoreFailed_) {
      // The firmware is new but the sensor did not take its settings back: the
      // file is now their only copy, so it stays for the user or the next run.
      if (log_ != nullptr) {
        log_->Print(kLogError, "KivoBSL Host",
                    "Kept settings file %s: the settings were not restored",
                    state_.settingsPath.c_str());
      }
    } else {
      std::remove(state_.settingsPath.c_str());
    }
    ui_.SetConnectLabel("You may disconnect your " + state_.targetName + " now.");
  }
  state_.replaceSerialNumber = false;
  ui_.SetRunning(false);
  state_.updateRunning = false;
  return result;
}

int SensorUpdate::RunSensorUpdate() {
  const std::string& target = state_.targetName;
  const std::string portText = state_.portText.empty() ? state_.portName : state_.portText;

  // 1. Connect to the communication device.
  int result = DPConnect(connection_, state_.portName.c_str(), 2, 3, &identity_);
  if (result == -80 || result == -81 || result == -120) {
    // A run that was killed mid-update leaves the device bridging the line to the
    // sensor's loader, which then answers in the device's place. "`" takes the
    // device back to its prompt; then connect once more.
    if (ReturnDeviceToPrompt(result)) {
      identity_ = InstrumentIdentity{};
      result = DPConnect(connection_, state_.portName.c_str(), 2, 3, &identity_);
    }
  }
  if (result < 0) {
    std::string text;
    if (result == -5) {
      text = "Comm Port \"" + portText + "\" is already in use by another application.\n" +
             "Please choose a new Comm Port to use or quit the application using this port.";
    } else if (result == -2) {
      text =
          "Comm Port \"" + portText + "\" isn't available.\nPlease choose a new Comm Port to use.";
    } else {
      text = The() + " is unable to connect to your communication device" + "\n on Comm Port \"" +
             portText + "\".\n\nPlease check your serial cable and Comm Port choice.";
      if (result != -20) text += "\nError " + std::to_string(result);
    }
    Report(text, "Connection Error");
    return -20;
  }

  // 2. Only a Sorvel Comm Device or a recent enough Pravik can relay to the sensor's loader.
  const int deviceType = connection_.connection.deviceType;
  const uint32_t deviceVersion = static_cast<uint32_t>(connection_.connection.firmwareVersion);
  if (deviceType == kDevicePravik) {
    char reply[33] = {};
    uint32_t capacity = sizeof reply;
    int r = DeviceCommand(connection_.device, "get -hver\r", '>', 1500, reply, &capacity, nullptr);
    char revision = '\0';
    if (r > 0) {
      for (int i = 0; i < 32 && reply[i] != '\0'; ++i) {
        if (reply[i] != ' ' && reply[i] != '\t' && reply[i] != '\r' && reply[i] != '\n') {
          revision = reply[i];
          break;
        }
      }
    }
    if (r <= 0 || deviceVersion < kMinimumPravikVersion || revision < 'B') {
      std::string name = identity_.name;
      Report("Your " + name + " version " + VersionForDisplay(deviceVersion) +
                 " with hardware revision '" +
                 (revision ? std::string(1, revision) : std::string()) + "' " +
                 "doesn't\nsupport bootstrapping digital sensors.\n\n" +
                 "Please use a supported Pravik (or Sorvel Comm Device)",
             "Wrong Device Version");
      return -120;
    }
  } else if (deviceType != kDeviceSorvelCommDev) {
    std::string name = identity_.name;
    Report(The() + " expected to find a Pravik (or Sorvel Comm Device)" +
               ";\nhowever, it found a " + name + ".\n\nThis updater can not work with a " + name +
               ".",
           "Wrong Device");
    return -121;
  }

  // 3. Battery.
  StepBar(2);
  ShowStatus("Checking Pravik battery power...");
  int32_t batteryPercent = 0;
  result = DPCheckBattery(connection_, &batteryPercent);
  if (result > 0 && batteryPercent < kMinimumBatteryPercent) {
    Report(std::string("The battery power in the Pravik is too low!\n\n") +
               "Please replace the batteries before running this updater.",
           "Batteries Too Low");
    return -130;
  }

  // 4. Lend the open port to the loader engine.
  StepBar(2);
  SerialPort& port = connection_.device.port;
  result = loader_.BSLHandOff(port.handle, port.readBuffer, port.portName, true, kLoaderRetries);
  if (result < 0) {
    Report(The() + " is unable to start the KivoBSL engine.\n\nPlease try again.",
           "Firmware Loader Error");
    return result;
  }

  // 5-6. Bridge to the sensor's loader and see whether it already runs.
  WriteControl(']');
  PumpDelay(500);
  bool mustSave = true;
  result = loader_.BSLCheck(state_.portName.c_str(), kLoaderBaud);
  if (result == -81) {
    WriteControl('`');
    PumpDelay(1000);
  } else if (result == -80) {
    // An earlier run was interrupted with the loader active: the sensor has no
    // firmware of its own to ask, and its settings are in the file that run left.
    mustSave = false;
  }

  // 7. From here the connection works on the sensor, not on the device.
  connection_.deviceType = kDigitalSensorInstrumentType;
  FillInstrumentIdentity(loader_.imageType, 999, identity_);

  if (mustSave) {
    // 9. Capture the sensor's settings.
    ShowStatus("Saving settings for this digital sensor...");
    WriteControl('[');
    PumpDelay(500);
    result = DPSaveInfo(connection_, state_.settingsPath.c_str());
    if (result < 0) {
      if (!state_.repMode && !state_.factoryMode) {
        Report("This " + state_.windowTitle + " could not retrieve the settings from your " +
                   target + ".\nPlease try again or contact Vazavad for help.",
               "Settings Error");
        return result;
      }
      if (!Ask(The() + " could not retrieve the settings from your " + target +
                   ".\nThis can happen when an intrument is new or doesn't have " +
                   "a serial number set yet.\n\nClick OK to continue loading new firmware." +
                   "\nClick CANCEL to try retrieving the settings again.",
               "Settings Retrieve Error")) {
        return -40;
      }
    }

    // 10. The sensor's firmware version.
    const uint32_t sensorVersion = connection_.sdi.version;
    FillInstrumentIdentity(loader_.imageType, sensorVersion, identity_);
    if (!CheckFirmwareWindow(identity_)) return -120;
    if (sensorVersion > state_.offeredVersion) {
      if (!Ask("The firmware in your " + target +
                   "\nis newer than the version in this updater.\n\n" +
                   "Are you sure you want to load older firmware.",
               "Newer Firmware")) {
        return -40;
      }
    }

    // 11. The sensor's type.
    const uint32_t sensorType = connection_.sdi.sensorType;
    if (!SensorTypeAccepted(state_.targetSensorType, sensorType)) {
      if (!Ask("The attached sensor is claiming to be a \"" + SensorTypeName(sensorType) +
                   "\"\n\n" + "This firmware updater is for a \"" + target + "\".\n\n" +
                   "Are you sure you want to load the firmware for a " + target + "?\n",
               "Wrong Sensor Type")) {
        return -40;
      }
    }

    // 12. Ask the sensor to start its loader.
    SetBar(6);
    ShowStatus("Starting the firmware loader...");
    result = SDIInvokeKivoBSL(connection_.sdi);
    if (result == -82) {
      Report(std::string("This digital sensor does not have a working firmware loader.") +
                 "\n\nPlease contact Vazavad for help.",
             "Firmware Loader Error");
      return -82;
    }
    if (result < 0) {
      Report(The() + " is unable to connect to the firmware loader in your " + target +
                 ".\n\nPlease try again.",
             "Firmware Loader Error");
      return -110;
    }
  }

  // 13. Attach.
  result = loader_.BSLAttach();
  if (result < 0) {
    Report(The() + " is unable to connect to the firmware loader in your " + target +
               ".\n\nPlease try again.",
           "Firmware Loader Error");
    return -110;
  }

  // 14. Erase.
  StepBar(2);
  ShowStatus("Erasing firmware memory...");
  result = loader_.BSLEraseINFO(identity_.infoStart, identity_.infoSegments,
                                identity_.infoSegmentSize, identity_.extendedAddressing);
  if (result < 0) {
    Report(EncounteredError(result), "INFO Memory Erase Error");
    return result;
  }
  result =
      loader_.BSLEraseFlash(identity_.flashStart, identity_.flashEnd, identity_.extendedAddressing);
  if (result < 0) {
    Report(EncounteredError(result), "Firmware Erase Error");
    return result;
  }

  // 15. Upload.
  uploadProgress_ = 21.0f;
  SetBar(21);
  ShowStatus("Uploading new firmware code...");
  PumpDelay(100);
  result = loader_.BSLSendFirmware(identity_.extendedAddressing);
  if (result < 0) {
    Report(EncounteredError(result), "Firmware Upload Error");
    return result;
  }

  // 16. Restart the sensor into its new firmware.
  ShowStatus("Restarting the " + target + ", please wait...");
  result = loader_.BSLSendVectors();
  if (result < 0) {
    Report(EncounteredError(result), "Firmware Upload Error");
    return result;
  }

  // 17. Give the port back and return to SDI-12 pass-through.
  SetBar(92);
  ui_.Pump();
  loader_.BSLRelease();
  WriteControl('[');

  // 18. Ask the new firmware whether its code is intact.
  StepBar(2);
  ShowStatus("Checking new firmware...");
  PumpDelay(1000);
  result = SDICheckBinary(connection_.sdi);
  if (result == -66) {
    Report("The new firmware for your " + target +
               " is corrupt!\n\nPlease try again or contact Vazavad.",
           "Firmware Error");
    return -66;
  }
  if (result < 0) {
    Report(The() + " was unable to verify the new firmware in your " + target +
               ".\n\nPlease try again or contact Vazavad.\n\n[Error " + std::to_string(result) +
               "]",
           "Firmware Error");
    return result;
  }

  // 19. Put the settings back (also from a file an interrupted run left).
  StepBar(2);
  ShowStatus("Restoring settings...");
  result = DPRestoreInfo(connection_, state_.settingsPath.c_str(), nullptr);
  restoreFailed_ = result < 0;
  if (result < 0) {
    Report(The() + " failed to restore the calibration and address\n" + "for your " + target +
               ".\n\nPlease calibrate this sensor and check the address.\n\n[Error " +
               std::to_string(result) + "]",
           "Settings Error");
  }

  // 20. Sensor type.
  result = SDISetSensorType(connection_.sdi, state_.targetSensorType);
  if (result < 0) {
    Report(The() + " failed to set the sensor type for your " + target +
               ".\n\nThe sensor type will be auto-determined by the firmware.\n\n[Error " +
               std::to_string(result) + "]",
           "Settings Error");
  }

  // 21. Done.
  StepBar(2);
  WriteControl('`');
  DPDisconnect(connection_, false);
  return 1;
}

}  // namespace kivo
