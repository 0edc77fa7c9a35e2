// The update run's care for the sensor's settings: which capture it restores from,
// the checks before anything is erased, and the restore with its read-back.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "app/sensor_update.h"
#include "app/startup.h"
#include "app/window_texts.h"
#include "loader/image_fit_check.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/info_file.h"
#include "protocol/instrument_identity.h"
#include "protocol/kivo_protocol.h"
#include "protocol/settings_capture.h"
#include "protocol/settings_store.h"
#include "sdi12/kivo_sdi12.h"
#include "transport/kivo_log.h"
#include "transport/platform.h"
#include "transport/timing.h"

namespace kivo {
namespace {

bool IsFamilyCode(int32_t code) {
  return code >= 260 && code <= 264;
}

}  // namespace

// A firmware image that would not fit the sensor, or that fails its own check, is
// refused before anything is sent to the device.
int SensorUpdate::CheckImage() {
  InstrumentIdentity target;
  FillInstrumentIdentity(loader_.imageType, 999, target);
  std::string problem;
  const int result = BSLCheckImageFits(loader_, target.flashStart, target.flashEnd, &problem);
  if (result >= 0) return 1;
  if (log_ != nullptr) {
    log_->Print(kLogError, "KivoBSL Host", "The firmware image does not suit the sensor (%d): %s",
                result, problem.c_str());
  }
  Report(TheUpdater() + " cannot load this firmware into your " + state_.targetName + ".\n\n" +
             problem +
             "\n\nNothing was changed on the sensor. Please use a firmware file made for this "
             "sensor.\n\n[Error " +
             std::to_string(result) + "]",
         "Firmware Error");
  return result;
}

namespace {

// A saved capture as the questions and reports show it, with its file.
std::string CaptureLines(const StoredCapture& c) {
  return "  " + DescribeCapture(c) + "\n  " + c.path;
}

}  // namespace

std::string SensorUpdate::StorageProblemText(const StoreError& error) const {
  return TheUpdater() + " cannot keep the settings of your " + state_.targetName + ": " +
         error.Describe() + ".\n\nNothing was changed on the sensor. Please free some space " +
         "there or make it writable, then run the updater again.";
}

// Why the sensor cannot vouch for a capture, as the question and the report begin.
static std::string WhyUnconfirmed(const std::string& target, bool loaderRuns) {
  return loaderRuns ? "The firmware loader of your " + target +
                          " is running, so the sensor cannot tell its serial number"
                    : "Your " + target + " reports no serial number";
}

std::optional<StoredCapture> SensorUpdate::ChooseSavedCapture(const SensorSettings& sensor,
                                                              bool loaderRuns) {
  offeredNotTaken_.clear();
  for (const CaptureCandidate& c :
       store_->Candidates(sensor, state_.portName, state_.thisPortCapturesOnly)) {
    const bool confirmed = c.identity == CaptureIdentity::kConfirmed;
    if (!confirmed) {
      // Only the sensor's serial number tells whose settings these are: a person decides.
      const bool taken =
          Ask(WhyUnconfirmed(state_.targetName, loaderRuns) +
                  ".\nNothing confirms that it is the sensor these settings were saved "
                  "from:\n\n" +
                  CaptureLines(c.capture) +
                  "\n\nClick OK if it is that sensor: these settings will be written into it." +
                  "\nClick CANCEL if it is not.",
              "Saved Settings");
      if (!taken) {
        offeredNotTaken_.push_back(c.capture);
        if (!state_.continueUpdate) break;
        continue;
      }
    }
    if (!store_->Claim(c.capture.path)) continue;  // another run restores it
    UseCapture(c.capture, confirmed);
    return c.capture;
  }
  return std::nullopt;
}

void SensorUpdate::UseCapture(const StoredCapture& capture, bool confirmed) {
  restore_ = capture.settings;
  restoredCapture_ = capture;
  capturePath_ = capture.path;
  state_.settingsPath = capturePath_;
  haveCapture_ = true;
  identityConfirmed_ = confirmed;
  if (log_ != nullptr && !confirmed) {
    log_->Print(kLogError, "KivoBSL Host",
                "The sensor cannot confirm that the settings in %s (serial number \"%s\") are its "
                "own: restoring them on the user's word",
                capture.path.c_str(), capture.settings.sn.c_str());
  }
}

int SensorUpdate::ReportUnconfirmedCaptures(bool loaderRuns) {
  std::string text = WhyUnconfirmed(state_.targetName, loaderRuns) +
                     ".\nNothing confirms that these saved settings are its own:";
  for (const StoredCapture& c : offeredNotTaken_) text += "\n\n" + CaptureLines(c);
  text += std::string("\n\nNothing was written into the sensor, and the saved settings are kept.") +
          "\nIf it is that sensor, run the updater again and click OK when it asks about them.";
  Report(text, "Saved Settings");
  return kRunIdentityNotConfirmed;
}

// The settings file the user named goes back instead of a saved capture: read it
// before anything is sent to the device.
int SensorUpdate::ReadNamedCapture() {
  if (state_.restoreFrom.empty()) return 1;
  StoredCapture named;
  named.path = state_.restoreFrom;
  FileFacts facts;
  if (ReadFileFacts(named.path, &facts) == 0) named.savedAt = facts.modified;
  const int read = ReadSettingsFile(named.path.c_str(), &named.settings, &named.port);
  if (read < 0) {
    Report(TheUpdater() + " cannot read the settings file\n" + named.path +
               ".\n\nNothing was changed on the sensor. Please name a settings file that the "
               "updater saved.\n\n[Error " +
               std::to_string(read) + "]",
           "Settings Error");
    return read;
  }
  restoredCapture_ = named;
  namedCaptureUnfinished_ = store_->IsUnfinishedCapture(named.path);
  return 1;
}

// The named file goes back only into the sensor it may belong to, and never in place
// of more than it holds. `fresh` is what the sensor holds now (empty when it cannot say).
int SensorUpdate::UseNamedCapture(const SensorSettings& fresh) {
  const StoredCapture named = restoredCapture_;
  const CaptureIdentity identity = CaptureIdentityOf(named, fresh);
  std::string refusal;
  if (identity == CaptureIdentity::kOtherSensor) {
    refusal = "The attached " + state_.targetName + " reports serial number " +
              SerialNumberText(fresh.sn) + " (type " + std::to_string(fresh.sensorType) +
              "); the settings file holds those of another sensor:\n\n" + CaptureLines(named);
  } else if (IsPoorerThan(named.settings, fresh)) {
    refusal = "The settings file holds less than your " + state_.targetName +
              " does now (a serial number, calibration or address it lacks):\n\n" +
              CaptureLines(named);
  } else if (namedCaptureUnfinished_ && !store_->Claim(named.path)) {
    refusal = "Another run of the updater is using the settings file\n" + named.path + ".";
  }
  if (!refusal.empty()) {
    Report(refusal + "\n\nNothing was changed on the sensor.", "Saved Settings");
    return kRunNamedCaptureRefused;
  }
  if (log_ != nullptr) {
    log_->Print(kLogError, "KivoBSL Host", "Restoring the settings named by the user, in %s",
                named.path.c_str());
  }
  UseCapture(named, identity == CaptureIdentity::kConfirmed);
  return 1;
}

// The sensor's firmware runs: capture its settings, keep the capture, and decide
// whether it or an earlier run's capture is what goes back.
int SensorUpdate::CaptureSettings() {
  const std::string& target = state_.targetName;
  ShowStatus("Saving settings for this digital sensor...");
  WriteControl('[');
  PumpDelay(500);
  StoreError stored;
  const std::string capturePath = store_->NewCapturePath(&stored);
  if (capturePath.empty()) {
    Report(StorageProblemText(stored), "Settings Error");
    return kRunSettingsNotSaved;
  }
  int result = DPSaveInfo(connection_, capturePath.c_str());
  if (result < 0 && connection_.settingsSaved) {
    std::remove(capturePath.c_str());
    if (result != kInfoFileBadValue) {
      // Read, but the disk would not take the file.
      Report(StorageProblemText(StoreError{-result, store_->UnfinishedFolder()}), "Settings Error");
      return kRunSettingsNotSaved;
    }
    // A value no settings file can hold: say which when no write could carry it either.
    restore_ = SDITakeSettings(connection_.sdi);
    haveCapture_ = true;
    if (CheckRestorable() < 0) return kRunSettingsNotRestorable;
    haveCapture_ = false;
    Report(
        TheUpdater() + " cannot save the settings of your " + target +
            ": a value it holds cannot be kept in a settings file (see the log)." +
            "\n\nNothing was changed on the sensor. Please contact Vazavad for help.\n\n[Error " +
            std::to_string(result) + "]",
        "Settings Error");
    return kRunSettingsNotRestorable;
  }
  if (result < 0) {
    std::remove(capturePath.c_str());
    if (!state_.repMode && !state_.factoryMode) {
      std::string text = "This " + state_.windowTitle +
                         " could not retrieve the settings from your " + target +
                         ".\nPlease try again or contact Vazavad for help.";
      // A loader that stopped answering keeps the sensor silent until it restarts.
      const std::vector<StoredCapture> waiting = store_->Unfinished();
      if (std::any_of(waiting.begin(), waiting.end(),
                      [this](const StoredCapture& c) { return c.port == state_.portName; })) {
        text += std::string("\n\nAn earlier update on this port did not finish. If the sensor's ") +
                "firmware loader stopped answering, disconnect the sensor and connect it " +
                "again (or power it off and on), then run the updater again.";
      }
      Report(text, "Settings Error");
      return result;
    }
    if (!Ask(TheUpdater() + " could not retrieve the settings from your " + target +
                 ".\nThis can happen when an intrument is new or doesn't have " +
                 "a serial number set yet.\n\nClick OK to continue loading new firmware." +
                 "\nClick CANCEL to try retrieving the settings again.",
             "Settings Retrieve Error")) {
      cancelled_ = true;
      return kRunCancelled;
    }
    // Going on without this sensor's settings; an earlier run may have saved them.
    result = UseSavedCapture(true);
    if (result < 0) return result;
  } else {
    const SensorSettings fresh = SDITakeSettings(connection_.sdi);
    std::optional<StoredCapture> saved;
    if (!state_.restoreFrom.empty()) {
      result = UseNamedCapture(fresh);
      if (result < 0) {
        std::remove(capturePath.c_str());
        return result;
      }
    } else {
      saved = ChooseSavedCapture(fresh, false);
      if (!saved && Cancelled()) {
        std::remove(capturePath.c_str());
        return Cancel(false);
      }
      if (!saved && !offeredNotTaken_.empty() && !ui_.CanAnswer()) {
        std::remove(capturePath.c_str());
        return ReportUnconfirmedCaptures(false);
      }
    }
    if (haveCapture_) {
      // Other settings go back: what the sensor holds now is archived first (a
      // capture of erased or default settings is no sensor's and is not kept).
      store_->KeepCapture(capturePath, fresh, false, state_.portName, &stored);
      if (stored.code != 0) {
        Report(StorageProblemText(stored), "Settings Error");
        return kRunSettingsNotSaved;
      }
      if (log_ != nullptr) {
        log_->Print(kLogError, "KivoBSL Host",
                    "The settings in %s will be restored in place of those the sensor holds",
                    capturePath_.c_str());
      }
    } else {
      restore_ = fresh;
      haveCapture_ = true;
      capturePath_ = store_->KeepCapture(capturePath, fresh, true, state_.portName, &stored);
      if (capturePath_.empty()) {
        Report(StorageProblemText(stored), "Settings Error");
        return kRunSettingsNotSaved;
      }
      // Earlier unfinished captures of this very sensor are superseded by this one.
      if (!fresh.sn.empty()) {
        for (const StoredCapture& c : store_->Unfinished()) {
          if (c.path != capturePath_ && c.settings.sn == fresh.sn && store_->Claim(c.path)) {
            store_->Finish(c.path, nullptr);
          }
        }
      }
    }
    state_.settingsPath = capturePath_;
  }

  // 10. The sensor's firmware version.
  const uint32_t sensorVersion = connection_.sdi.version;
  FillInstrumentIdentity(loader_.imageType, sensorVersion, identity_);
  if (!CheckFirmwareWindow(identity_)) return -120;
  if (sensorVersion > state_.offeredVersion) {
    if (!Ask("The firmware in your " + target + "\nis newer than the version in this updater.\n\n" +
                 "Are you sure you want to load older firmware.",
             "Newer Firmware")) {
      cancelled_ = true;
      return kRunCancelled;
    }
  }

  // 11. The sensor's type: a sensor that lost its settings may also have lost its type,
  // which the saved capture then remembers.
  uint32_t sensorType = connection_.sdi.sensorType;
  if (haveCapture_ && restore_.sensorType != 0) sensorType = restore_.sensorType;
  if (!SensorTypeAccepted(state_.targetSensorType, sensorType)) {
    if (!Ask("The attached sensor is claiming to be a \"" + SensorTypeName(sensorType) + "\"\n\n" +
                 "This firmware updater is for a \"" + target + "\".\n\n" +
                 "Are you sure you want to load the firmware for a " + target + "?\n",
             "Wrong Sensor Type")) {
      cancelled_ = true;
      return kRunCancelled;
    }
  }
  return 1;
}

// The sensor's loader runs (an interrupted run), so its settings cannot be read:
// they come from the capture that run saved, or the file the user named.
int SensorUpdate::UseSavedCapture(bool alreadyAsked) {
  const bool loaderRuns = !alreadyAsked;
  if (!state_.restoreFrom.empty()) {
    const int named = UseNamedCapture(SensorSettings{});
    if (named < 0) return named;
  } else {
    ChooseSavedCapture(SensorSettings{}, loaderRuns);
    if (!haveCapture_ && Cancelled()) return Cancel(false);
  }
  if (haveCapture_) {
    if (log_ != nullptr) {
      log_->Print(kLogError, "KivoBSL Host",
                  "The sensor's settings cannot be read: restoring the settings saved in %s",
                  capturePath_.c_str());
    }
    // No type question was asked of this sensor: it keeps the type it had unless the
    // user chooses this updater's target for it.
    const uint8_t own = restore_.sensorType;
    if (own != 0 && !SensorTypeAccepted(state_.targetSensorType, own)) {
      const std::string ownName = SensorTypeName(own);
      if (!Ask("The saved settings of this sensor are those of a \"" + ownName + "\";\n" +
                   "this firmware updater is for a \"" + state_.targetName + "\".\n\n" +
                   "Click OK to make it a " + state_.targetName + ".\nClick CANCEL to keep it a " +
                   ownName + ".",
               "Wrong Sensor Type")) {
        if (!state_.continueUpdate) return Cancel(false);
        typeToSet_ = own;
      }
    }
    return 1;
  }
  const std::string& target = state_.targetName;
  const bool serviceMode = state_.repMode || state_.factoryMode;
  if (!offeredNotTaken_.empty() && !serviceMode) return ReportUnconfirmedCaptures(loaderRuns);
  if (alreadyAsked) return 1;
  if (!serviceMode) {
    Report("The firmware loader of your " + target + " is running, so its settings cannot be\n" +
               "read, and no saved settings of an earlier update were found in\n" +
               state_.dataFolder + ".\n\nNothing was changed by this run. To load the firmware " +
               "without putting settings back,\nrun the updater in its service mode (-rep), " +
               "then calibrate the sensor and set its address.",
           "Settings Error");
    return kRunNoSavedSettings;
  }
  if (!Ask(TheUpdater() + " found the firmware loader of your " + target +
               " running and no saved settings for it.\n\nClick OK to load new firmware without " +
               "putting settings back.\nClick CANCEL to quit the updater.",
           "Settings Retrieve Error")) {
    cancelled_ = true;
    return kRunCancelled;
  }
  return 1;
}

// The folders the run keeps its capture in must take it: found before the device
// is even asked.
int SensorUpdate::CheckStorage() {
  StoreError stored;
  if (store_->CheckWritable(&stored)) return 1;
  Report(StorageProblemText(stored), "Settings Error");
  return kRunSettingsNotSaved;
}

// Whatever could keep the settings from going back is found before the erase.
int SensorUpdate::CheckRestorable() {
  if (!haveCapture_) return 1;
  const std::vector<SettingsProblem> problems = SDIUnsendableSettings(restore_);
  if (problems.empty()) return 1;
  std::string text = TheUpdater() + " cannot update your " + state_.targetName +
                     ": these settings could not be written back afterwards:\n";
  for (const SettingsProblem& p : problems) text += "\n  " + p.value + ": " + p.why;
  text += "\n\nNothing was changed on the sensor. Please contact Vazavad for help.";
  Report(text, "Settings Error");
  return kRunSettingsNotRestorable;
}

int SensorUpdate::RestoreSettings() {
  const std::string& target = state_.targetName;
  StepBar(2);
  ShowStatus("Restoring settings...");

  KivoSDI12& sdi = connection_.sdi;
  // The type decides which calibrations go back: the one recorded with the capture,
  // else the one the new firmware reports, else the one this run sets.
  SensorSettings expected = restore_;
  if (haveCapture_ && expected.sensorType == 0) {
    sdi.sensorType = 0;
    if (SDIGetSensorType(sdi) > 0) {
      expected.sensorType = sdi.sensorType;
      expected.typeIsNumeric = sdi.typeIsNumeric;
    } else if (!IsFamilyCode(state_.targetSensorType) && state_.targetSensorType > 0 &&
               state_.targetSensorType < 256) {
      expected.sensorType = static_cast<uint8_t>(state_.targetSensorType);
    }
  }

  int restored = 1;
  if (haveCapture_) {
    SDIPutSettings(sdi, expected);
    connection_.settingsSaved = true;  // from memory: the capture is already at hand
    restored = DPRestoreInfo(connection_, capturePath_.c_str(), nullptr);
  }

  // The type goes by the sensor's own type when the target is a family.
  const uint8_t typeNow = sdi.sensorType;
  const int32_t typeWanted = typeToSet_ != 0 ? typeToSet_ : state_.targetSensorType;
  const int typed = SDISetSensorType(sdi, typeWanted);
  if (typed < 0) {
    Report(TheUpdater() + " failed to set the sensor type for your " + target +
               ".\n\nThe sensor type will be auto-determined by the firmware.\n\n[Error " +
               std::to_string(typed) + "]",
           "Settings Error");
  }
  const uint8_t typeSet = typed < 0                  ? 0
                          : IsFamilyCode(typeWanted) ? typeNow
                                                     : static_cast<uint8_t>(typeWanted);

  // With nothing captured and nothing saved, nothing went back: not verified.
  if (!haveCapture_) {
    notRestored_ = {"address, serial number and calibrations (none were saved to put back)"};
    if (log_ != nullptr) {
      log_->Print(kLogError, "KivoBSL Host", "No settings were put back: none were saved");
    }
    Report(TheUpdater() + " put new firmware in your " + target +
               ", but put no settings back: none could be read from it\nor were found saved." +
               "\n\nPlease calibrate this sensor and set its address and serial number.",
           "Settings Error");
    return kRunSettingsNotVerified;
  }

  // A write counts once the sensor reads it back.
  SensorSettings found;
  const int read = SDIReadBackSettings(sdi, &found);
  if (read < 0) {
    notRestored_ = {"every setting (the sensor did not answer the read-back)"};
  } else {
    // Firmware that reports no type at all cannot show it; any other answer must match.
    const uint8_t checkType = found.sensorType == 0 ? 0 : typeSet;
    notRestored_ = SDISettingsNotRestored(expected, found, checkType);
    if (typed < 0 && found.sensorType != 0 && found.sensorType != expected.sensorType) {
      notRestored_.push_back("sensor type");
    }
  }
  if (notRestored_.empty()) {
    if (log_ != nullptr) {
      log_->Print(kLogSuccess, "KivoBSL Host", "Every restored setting read back from the sensor");
    }
    return 1;
  }
  if (log_ != nullptr) {
    log_->Print(kLogError, "KivoBSL Host", "Settings not restored: %s",
                JoinedNames(notRestored_).c_str());
  }
  std::string text = TheUpdater() + " put new firmware in your " + target +
                     ", but these settings did not read back as saved:\n" +
                     JoinedNames(notRestored_) + ".\n\nThey are kept in " + CapturePlace() +
                     ".\nRun the updater again to put them back, or calibrate this sensor and " +
                     "check its address.";
  if (restored < 0) text += "\n\n[Error " + std::to_string(restored) + "]";
  Report(text, "Settings Error");
  return kRunSettingsNotVerified;
}

}  // namespace kivo
