/*
 * Drives one firmware update of a digital sensor through a communication device, from the checks
 * made before anything is touched to the settings put back afterwards. SensorUpdate works on the
 * shared UpdaterState, the log, the protocol connection, the loader and the front end. Its
 * constructor hooks progress and cancel callbacks into the loader, and its destructor removes
 * them. Run resets the per-run fields and calls RunSensorUpdate, whose steps each return a
 * negative code to stop. It then either tears the connection down or archives the capture and
 * reports success. A stop is honoured only until the vectors are sent.
 */
#include "app/sensor_update.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/device_session.h"
#include "app/startup.h"
#include "device/device_command.h"
#include "device/device_types.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/instrument_identity.h"
#include "protocol/instrument_type_table.h"
#include "protocol/kivo_protocol.h"
#include "protocol/settings_capture.h"
#include "protocol/settings_store.h"
#include "sdi12/kivo_sdi12.h"
#include "transport/kivo_log.h"
#include "transport/serial_port.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// The retry count is passed to BSLHandOff; the baud rate is passed to BSLCheck.
constexpr int kLoaderRetries = 10;
constexpr uint32_t kLoaderBaud = 9600;
constexpr int kMinimumBatteryPercent = 10;
// Communication devices of this type reporting a lower firmware version are refused by
// CheckDevice.
constexpr uint32_t kMinimumPravikVersion = 123;
// Where the bar stands when the upload begins, after the erase has filled it once.
constexpr int kUploadStartPercent = 21;
constexpr const char* kLiteratureAddress = "https://www.vazavad.com/support/literature";

}  // namespace

std::string VersionForDisplay(uint32_t version) {
  char text[32];
  // The version is kept in hundredths, so 123 displays as "1.23" and 5 as "0.05".
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(version) / 100.0);
  return text;
}

// For a family target, the sensor's code is accepted when it is one of the characters in that
// family's string. Zero and codes of 256 or more are refused before strchr, which would otherwise
// match the terminator or a truncated value. Any other target must equal the code exactly.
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
  // The loader calls back into this object on each progress notification; the value returned
  // decides whether the loader goes on.
  loader_.SetProgressHook([this](uint32_t total, uint32_t done, int phase, char operation) {
    return BSLProgress(total, done, phase, operation);
  });
  // Between the progress notifications a stop is still noticed at the next frame.
  loader_.SetCancelCheck([this] { return Cancelled(); });
}

SensorUpdate::~SensorUpdate() {
  // The hooks capture this, so they are cleared before the object goes away and the loader cannot
  // call into a destroyed run.
  loader_.SetProgressHook(nullptr);
  loader_.SetCancelCheck(nullptr);
}

std::string SensorUpdate::TheUpdater() const {
  return "The " + state_.windowTitle;
}

// A loader that stopped answering stays silent until the sensor restarts: trying
// again alone does not help.
static bool LoaderWentSilent(int result) {
  // These two loader results are the only ones that get the restart advice instead of "try again",
  // both here and at the attach step.
  return result == -21 || result == -22;
}

static const char* const kRestartTheSensor =
    "Disconnect the sensor and connect it again (or power it off and on),\nthen run the "
    "updater again.";

std::string SensorUpdate::EncounteredError(int result) const {
  const std::string next =
      LoaderWentSilent(result)
          ? std::string("The sensor's firmware loader stopped answering. ") + kRestartTheSensor
          : std::string("Please try again.");
  // The error number always ends the text, so the log copy made by Report keeps it too.
  return TheUpdater() + " encountered an error working with your " + state_.targetName + ".\n\n" +
         next + "\n\n[Error " + std::to_string(result) + "]";
}

void SensorUpdate::ShowStatus(const std::string& text) {
  ui_.ShowStatus(text);
}

void SensorUpdate::SetBar(int position) {
  // The visible bar is clamped to 0..100. The run's overall progress only ever rises, so a bar
  // moved back does not move it back.
  bar_ = position < 0 ? 0 : (position > 100 ? 100 : position);
  ui_.SetProgress(bar_);
  int whole = bar_;
  if (erasing_) {
    // During the erase, the bar's full sweep is squeezed below the upload start. For example, with
    // eraseFrom_ 10 and the bar at 100, this gives 10 + 90*11/91, which is 20.
    whole = eraseFrom_ +
            (bar_ - eraseFrom_) * (kUploadStartPercent - eraseFrom_) / (100 - eraseFrom_ + 1);
  }
  if (whole > runProgress_) {
    runProgress_ = whole;
    ui_.SetRunProgress(runProgress_);
  }
}

void SensorUpdate::Report(const std::string& text, const std::string& title, ReportKind kind) {
  ui_.Report(text, title, kind);
  // Each report shown to the user is also written to the log.
  LogReport(log_, text);
}

bool SensorUpdate::Ask(const std::string& text, const std::string& title) {
  // A run the user is stopping answers every question with Cancel.
  if (!pastUpload_ && !state_.continueUpdate) return false;
  const bool ok = ui_.Ask(text, title);
  return ok && (pastUpload_ || state_.continueUpdate);
}

void SensorUpdate::WriteControl(char c) {
  int written = 0;
  // One byte is written raw to the device port, and the written count is ignored.
  DSWrite(connection_.device.port, &c, 1, &written);
}

bool SensorUpdate::BSLProgress(uint32_t, uint32_t, int, char operation) {
  if (operation == 'X') {
    // 'X' notifications step the bar by the erase step and 'W' notifications add the upload step;
    // any other operation only pumps events.
    StepBar(state_.eraseStep);
  } else if (operation == 'W') {
    uploadProgress_ += state_.uploadStep;
    // The fraction is accumulated as a float and rounded to the nearest whole percent, so small
    // steps still add up.
    SetBar(static_cast<int>(uploadProgress_ + 0.5f));
  }
  ui_.Pump();
  return state_.continueUpdate;
}

bool SensorUpdate::CheckFirmwareWindow(const InstrumentIdentity& identity) {
  // An identity without a version range always passes.
  if (!identity.versionRangeApplies) return true;
  std::string message;
  // Above the maximum, the message asks for older firmware. Between the minimum and the maximum,
  // inclusive, the version passes. Below the minimum, the message asks for newer firmware.
  if (identity.version > identity.versionMax) {
    message = TheUpdater() + " doesn't support this " + state_.targetName + "\nrunning version " +
              VersionForDisplay(identity.version) +
              ".\n\nThis updater only works with firmware version " +
              VersionForDisplay(identity.versionMax) + " (or older).";
  } else if (identity.version >= identity.versionMin) {
    return true;
  } else {
    message = TheUpdater() + " doesn't support this " + state_.targetName + "\nrunning version " +
              VersionForDisplay(identity.version) +
              ".\n\nThis updater only works with firmware version " +
              VersionForDisplay(identity.versionMin) + " (or newer).";
  }
  // Only representative and factory runs may override the range, and only through Ask, which
  // refuses while a stop is pending.
  if (state_.repMode || state_.factoryMode) {
    return Ask(message + "\n\nClick OK to force the update anyway." +
                   "\nClick CANCEL to quit the updater.",
               "Wrong Firmware Version");
  }
  Report(message, "Wrong Firmware Version");
  return false;
}

// Only instrument types 8 and 9 get a notice; every other type gets none.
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
  // The device info, the SDI settings and the saved flag are reset, so nothing captured from a
  // previous sensor can be restored to this one.
  connection_.device.info = DeviceInfo{};
  SDIClearSettings(connection_.sdi);
  connection_.settingsSaved = false;
}

bool SensorUpdate::Cancelled() {
  // After the upload, a stop is ignored. Before it, events are pumped first, so a click on stop
  // has already cleared continueUpdate.
  if (pastUpload_) return false;
  ui_.Pump();
  return !state_.continueUpdate;
}

int SensorUpdate::Cancel(bool loaderStarted) {
  cancelled_ = true;
  std::string text = "The update of your " + state_.targetName + " was cancelled.";
  // The message depends on whether the loader was attached. Before that, the sensor is untouched;
  // after it, the firmware may be erased, and the saved settings are named.
  if (!loaderStarted) {
    text += "\n\nNothing was changed on the sensor.";
  } else {
    text += "\n\nThe sensor has no working firmware until the update is finished.\n" +
            std::string("Its settings are saved in ") + CapturePlace() +
            ".\nRun the updater again to finish the update and put them back.";
  }
  Report(text, "Update Cancelled", kReportWarning);
  return kRunCancelled;
}

std::string SensorUpdate::CapturePlace() const {
  return capturePath_.empty() ? std::string("no file") : capturePath_;
}

int SensorUpdate::Run() {
  // Setting updateRunning first makes a timer tick that arrives during the run's waits return at
  // once. Clearing it last keeps that true until the controls are re-enabled.
  state_.updateRunning = true;
  state_.continueUpdate = true;
  SetBar(0);
  ui_.SetRunning(true);
  ui_.SetConnectLabel("Do NOT disconnect " + state_.targetName + " until finished.");
  // The settings path is worked out again from the current target, since the target may have
  // changed since the image was loaded.
  state_.settingsPath = SettingsPath(state_.dataFolder, state_.targetName);
  ClearCapturedSettings();
  identity_ = InstrumentIdentity{};
  ShowStatus("Connecting to " + state_.targetName + "...");
  ui_.SetStatusVisible(true);
  const uint32_t start = MsClock();

  // A fresh store is opened for each run; the leftovers check below is given the current time.
  store_ = std::make_unique<SettingsStore>(state_.dataFolder, log_);
  haveCapture_ = false;
  restore_ = SensorSettings{};
  capturePath_.clear();
  notRestored_.clear();
  pastUpload_ = false;
  cancelled_ = false;
  typeToSet_ = 0;
  newVersion_ = 0;
  // Both flags start true. ConfirmFirmware clears versionCompared_ when the firmware file names no
  // version.
  identityConfirmed_ = true;
  versionCompared_ = true;
  archiveProblem_.clear();
  restoredCapture_ = StoredCapture{};
  offeredNotTaken_.clear();
  namedCaptureUnfinished_ = false;
  store_->RemoveLeftovers(std::time(nullptr));
  int result = RunSensorUpdate();

  // On failure, the device is sent the same control byte as at the end of a good run, the loader
  // releases the port, and the connection closes. The path of any saved capture is logged so the
  // settings can be found.
  if (result < 0) {
    ui_.SetStatusVisible(false);
    SetBar(0);
    WriteControl('`');
    loader_.BSLRelease();
    DPDisconnect(connection_, false);
    ui_.SetConnectLabel("Connect " + state_.targetName + " to computer comm port.");
    if (log_ != nullptr && !capturePath_.empty()) {
      log_->Print(kLogError, "KivoBSL Host", "The settings of this sensor are kept in %s",
                  capturePath_.c_str());
    }
  } else {
    // Unsigned subtraction keeps the elapsed time right even when the millisecond clock wraps
    // between the two readings.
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
    // The capture has served: it goes to the archive, never away (a file the user
    // named from elsewhere stays where it is).
    const bool ownCapture = state_.restoreFrom.empty() || namedCaptureUnfinished_;
    if (haveCapture_ && !capturePath_.empty() && ownCapture) {
      StoreError stored;
      const std::string archived = store_->Finish(capturePath_, &stored);
      // There are three outcomes. The capture moves to the archive and the new path is kept. It
      // fails with an error, which is reported. Or it returns nothing without an error: the
      // settings were blank and the path is cleared.
      if (!archived.empty()) {
        capturePath_ = archived;
      } else if (stored.code != 0) {
        archiveProblem_ = stored.Describe();
        Report(TheUpdater() + " updated your " + state_.targetName +
                   ", but could not move its saved settings into the archive: " + archiveProblem_ +
                   ".\n\nThey stay in " + capturePath_ + ".",
               "Settings Archive", kReportWarning);
      } else {
        capturePath_.clear();  // blank settings: nothing worth keeping
      }
    }
    if (!versionCompared_) {
      Report(std::string("The firmware file names no version, so the new firmware in your ") +
                 state_.targetName + " could not be compared with it; the sensor reports its " +
                 "code intact and version " + VersionForDisplay(newVersion_) + ".",
             "Firmware Version", kReportWarning);
    }
    ui_.SetConnectLabel("You may disconnect your " + state_.targetName + " now.");
  }
  // Dropping the store ends this run's hold on its files before the controls come back.
  store_.reset();  // ends this run's claims
  // Replacing the serial number applies to one run only.
  state_.replaceSerialNumber = false;
  ui_.SetRunning(false);
  state_.updateRunning = false;
  return result;
}

int SensorUpdate::Connect() {
  // The port's description is shown when there is one; otherwise its name is used.
  const std::string portText = state_.portText.empty() ? state_.portName : state_.portText;
  // Whatever mode a killed run left the device in, it is brought back first.
  int result = ConnectToDevice(connection_, state_.portName, identity_, log_);
  if (result >= 0) return result;
  std::string text;
  // -5 and -2 have their own messages. Every other failure gets the cable advice, with the error
  // number added unless it is already -20.
  if (result == -5) {
    text = "Comm Port \"" + portText + "\" is already in use by another application.\n" +
           "Please choose a new Comm Port to use or quit the application using this port.";
  } else if (result == -2) {
    text = "Comm Port \"" + portText + "\" isn't available.\nPlease choose a new Comm Port to use.";
  } else {
    text = TheUpdater() + " is unable to connect to your communication device" +
           "\n on Comm Port \"" + portText +
           "\".\n\nPlease check your serial cable and Comm Port choice.";
    if (result != -20) text += "\nError " + std::to_string(result);
  }
  Report(text, "Connection Error");
  // Every connection failure is returned as -20, whatever the lower layer returned.
  return -20;
}

// Only a Sorvel Comm Device or a recent enough Pravik can relay to the sensor's loader.
int SensorUpdate::CheckDevice() {
  const int deviceType = connection_.connection.deviceType;
  const uint32_t deviceVersion = static_cast<uint32_t>(connection_.connection.firmwareVersion);
  if (deviceType == kDevicePravik) {
    // The buffer is zeroed and one byte larger than the 32 scanned, so the reply always ends in a
    // terminator.
    char reply[33] = {};
    uint32_t capacity = sizeof reply;
    int r = DeviceCommand(connection_.device, "get -hver\r", '>', 1500, reply, &capacity, nullptr);
    char revision = '\0';
    if (r > 0) {
      // The revision is the first non-blank character of the reply.
      for (int i = 0; i < 32 && reply[i] != '\0'; ++i) {
        if (reply[i] != ' ' && reply[i] != '\t' && reply[i] != '\r' && reply[i] != '\n') {
          revision = reply[i];
          break;
        }
      }
    }
    // The device is refused when the command failed, its version is too old, or its revision is
    // below 'B'. An empty reply leaves the revision '\0', which is also below 'B'.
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
    Report(TheUpdater() + " expected to find a Pravik (or Sorvel Comm Device)" +
               ";\nhowever, it found a " + name + ".\n\nThis updater can not work with a " + name +
               ".",
           "Wrong Device");
    return -121;
  }
  // A device of the accepted kind passes with 1.
  return 1;
}

// Runs the update steps in order. Each step returns early with its negative code, and the steps
// before a stop decide how Run reports it. Cancelled checks come between the steps. Cancel(false)
// is used up to the loader check, and Cancel(true) from the attach step on.
int SensorUpdate::RunSensorUpdate() {
  const std::string& target = state_.targetName;

  // 0. The image must suit the sensor, and a settings file the user named must read,
  // before anything is touched.
  int result = CheckImage();
  if (result < 0) return result;
  result = ReadNamedCapture();
  if (result < 0) return result;
  result = CheckStorage();
  if (result < 0) return result;

  // 1-2. The communication device.
  result = Connect();
  if (result < 0) return result;
  result = CheckDevice();
  if (result < 0) return result;
  if (Cancelled()) return Cancel(false);

  // 3. Battery.
  StepBar(2);
  ShowStatus("Checking Pravik battery power...");
  int32_t batteryPercent = 0;
  result = DPCheckBattery(connection_, &batteryPercent);
  // A failed battery read does not stop the run; only a read that succeeded and shows under 10
  // percent does.
  if (result > 0 && batteryPercent < kMinimumBatteryPercent) {
    Report(std::string("The battery power in the Pravik is too low!\n\n") +
               "Please replace the batteries before running this updater.",
           "Batteries Too Low");
    return -130;
  }
  if (Cancelled()) return Cancel(false);

  // 4. Lend the open port to the loader engine.
  StepBar(2);
  SerialPort& port = connection_.device.port;
  // The open port's handle, buffer and name are lent to the loader, which gives them back at
  // BSLRelease.
  result = loader_.BSLHandOff(port.handle, port.readBuffer, port.portName, true, kLoaderRetries);
  if (result < 0) {
    Report(TheUpdater() + " is unable to start the KivoBSL engine.\n\nPlease try again.",
           "Firmware Loader Error");
    return result;
  }

  // 5-6. Bridge to the sensor's loader and see whether it already runs.
  WriteControl(']');
  // Events keep being pumped during the wait, so the window stays responsive while the bridge
  // settles.
  PumpDelay(500);
  const int loaderState = loader_.BSLCheck(state_.portName.c_str(), kLoaderBaud);
  if (Cancelled()) return Cancel(false);

  // 7. From here the connection works on the sensor, not on the device.
  connection_.deviceType = kDigitalSensorInstrumentType;
  // From here the identity describes the sensor of the loaded image, and the erase and upload
  // steps take their ranges from it.
  FillInstrumentIdentity(loader_.imageType, 999, identity_);

  // 8-11. The settings to put back: captured now from the running firmware, or, when
  // an interrupted run left the sensor in its loader, the capture that run saved.
  bool firmwareRuns = loaderState != -80;
  // With -81, a saved capture sends the run straight to the waiting loader. Without one, the
  // device is sent a control byte and the run waits a second before capturing from the running
  // firmware.
  if (loaderState == -81) {
    result = UseSavedCapture(false);
    if (result < 0) return result;
    if (haveCapture_) {
      firmwareRuns = false;  // the loader waits for us: attach to it
    } else {
      WriteControl('`');
      PumpDelay(1000);
    }
  } else if (loaderState == -80) {
    result = UseSavedCapture(false);
    if (result < 0) return result;
  }
  if (firmwareRuns) {
    result = CaptureSettings();
    if (result < 0) return result;
  }
  // Whatever the source, the settings must pass this check before the loader is started.
  result = CheckRestorable();
  if (result < 0) return result;
  if (Cancelled()) return Cancel(false);

  if (firmwareRuns) {
    // 12. Ask the sensor to start its loader.
    SetBar(6);
    ShowStatus("Starting the firmware loader...");
    // -82 gets its own message and code; every other failure is returned as -110.
    result = SDIInvokeKivoBSL(connection_.sdi);
    if (result == -82) {
      Report(std::string("This digital sensor does not have a working firmware loader.") +
                 "\n\nPlease contact Vazavad for help.",
             "Firmware Loader Error");
      return -82;
    }
    if (result < 0) {
      Report(TheUpdater() + " is unable to connect to the firmware loader in your " + target +
                 ".\n\nPlease try again.",
             "Firmware Loader Error");
      return -110;
    }
  }

  // 13. Attach.
  result = loader_.BSLAttach();
  // A cancel result from the loader counts as a stop only when the user's stop is still in effect;
  // otherwise it is reported as a loader error.
  if (result == kRunCancelled && Cancelled()) return Cancel(true);
  if (result < 0) {
    Report(TheUpdater() + " is unable to connect to the firmware loader in your " + target +
               ".\n\n" +
               (LoaderWentSilent(result) ? std::string(kRestartTheSensor) : "Please try again."),
           "Firmware Loader Error");
    return -110;
  }

  // 14. Erase.
  StepBar(2);
  // SetBar squeezes the erase progress only while this flag is set, starting from the bar's
  // current position.
  erasing_ = true;
  eraseFrom_ = bar_;
  ShowStatus("Erasing firmware memory...");
  result = loader_.BSLEraseINFO(identity_.infoStart, identity_.infoSegments,
                                identity_.infoSegmentSize, identity_.extendedAddressing);
  if (result == kRunCancelled && Cancelled()) return Cancel(true);
  if (result < 0) {
    Report(EncounteredError(result), "INFO Memory Erase Error");
    return result;
  }
  result =
      loader_.BSLEraseFlash(identity_.flashStart, identity_.flashEnd, identity_.extendedAddressing);
  if (result == kRunCancelled && Cancelled()) return Cancel(true);
  if (result < 0) {
    Report(EncounteredError(result), "Firmware Erase Error");
    return result;
  }

  // 15. Upload.
  erasing_ = false;
  // The bar jumps to the fixed upload start, and each write notification then adds uploadStep to
  // it.
  uploadProgress_ = static_cast<float>(kUploadStartPercent);
  SetBar(kUploadStartPercent);
  ShowStatus("Uploading new firmware code...");
  PumpDelay(100);
  result = loader_.BSLSendFirmware(identity_.extendedAddressing);
  if (result == kRunCancelled && Cancelled()) return Cancel(true);
  if (result < 0) {
    Report(EncounteredError(result), "Firmware Upload Error");
    return result;
  }

  // 16. Restart the sensor into its new firmware. Past this point a stop would leave
  // new firmware without its settings, so the run finishes whatever is asked.
  ShowStatus("Restarting the " + target + ", please wait...");
  // This is the last point where a stop is honoured. Once pastUpload_ is set, Cancelled always
  // returns false and Ask shows its dialogs again.
  if (Cancelled()) return Cancel(true);
  pastUpload_ = true;
  result = loader_.BSLSendVectors();
  if (result < 0) {
    Report(EncounteredError(result), "Firmware Upload Error");
    return result;
  }

  // 17. Give the port back and return to SDI-12 pass-through.
  SetBar(92);
  ui_.Pump();
  // The port goes back to the connection before the control byte is written, because WriteControl
  // uses the connection's port.
  loader_.BSLRelease();
  WriteControl('[');

  // 18. The new firmware must run and be intact.
  result = ConfirmFirmware();
  if (result < 0) return result;

  // 19-20. Put the settings back and check every one of them on the sensor.
  result = RestoreSettings();
  if (result < 0) return result;

  // 21. Done.
  StepBar(2);
  WriteControl('`');
  DPDisconnect(connection_, false);
  return kRunUpdated;
}

int SensorUpdate::ConfirmFirmware() {
  const std::string& target = state_.targetName;
  StepBar(2);
  ShowStatus("Checking new firmware...");
  PumpDelay(1000);
  // -66 means the code check reports corrupt firmware; other negative results mean the check
  // itself failed.
  int result = SDICheckBinary(connection_.sdi);
  if (result == -66) {
    Report("The new firmware for your " + target +
               " is corrupt!\n\nPlease try again or contact Vazavad.",
           "Firmware Error");
    return -66;
  }
  if (result < 0) {
    Report(TheUpdater() + " was unable to verify the new firmware in your " + target +
               ".\n\nPlease try again or contact Vazavad.\n\n[Error " + std::to_string(result) +
               "]",
           "Firmware Error");
    return result;
  }
  // "Code Good" alone could come from the old firmware: the version must be the new one.
  const int version = SDIGetSensorVersion(connection_.sdi);
  // A failed version read is kept as 0 for the warning Run may show.
  newVersion_ = version < 0 ? 0 : static_cast<uint32_t>(version);
  if (state_.offeredVersion == 0) {
    // A firmware file without a version: the code check above is all there is.
    versionCompared_ = false;
    if (log_ != nullptr) {
      log_->Print(kLogError, "KivoBSL Host",
                  "The firmware file names no version: the new firmware (version %d) was "
                  "checked by its code check only",
                  version);
    }
  }
  // When a version was offered, the sensor must report exactly that version. For example, offering
  // 123 and reading 122 or a failed read stops the run with kRunFirmwareNotConfirmed, and the
  // message points to the saved settings.
  if (state_.offeredVersion != 0 &&
      (version < 0 || static_cast<uint32_t>(version) != state_.offeredVersion)) {
    const std::string found =
        version < 0 ? "no version" : "version " + VersionForDisplay(static_cast<uint32_t>(version));
    if (log_ != nullptr) {
      log_->Print(kLogError, "KivoBSL Host", "The sensor reports %s after the update, not %s",
                  found.c_str(), VersionForDisplay(state_.offeredVersion).c_str());
    }
    Report(TheUpdater() + " could not confirm the new firmware in your " + target +
               ": it reports " + found + ", not version " +
               VersionForDisplay(state_.offeredVersion) + ".\n\nIts settings are saved in " +
               CapturePlace() + ".\nPlease run the updater again to finish the update.",
           "Firmware Error");
    return kRunFirmwareNotConfirmed;
  }
  return 1;
}

}  // namespace kivo
