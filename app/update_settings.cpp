// The update run's care for the sensor's settings: which capture it restores from,
// the checks before anything is erased, and the restore with its read-back.
#include <algorithm>
#include <cstdio>

#include "app/sensor_update.h"
#include "app/startup.h"
#include "loader/image_fit_check.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/info_file.h"
#include "protocol/instrument_identity.h"
#include "protocol/kivo_protocol.h"
#include "protocol/settings_capture.h"
#include "protocol/settings_store.h"
#include "sdi12/kivo_sdi12.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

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
  Report(The() + " cannot load this firmware into your " + state_.targetName + ".\n\n" + problem +
             "\n\nNothing was changed on the sensor. Please use a firmware file made for this "
             "sensor.\n\n[Error " +
             std::to_string(result) + "]",
         "Firmware Error");
  return result;
}

std::optional<StoredCapture> SensorUpdate::ChooseSavedCapture(
    const std::vector<StoredCapture>& captures, const SensorSettings& fresh) {
  // Newest first: the first capture of each serial number stands for that sensor.
  std::vector<const StoredCapture*> sensors;
  for (const StoredCapture& c : captures) {
    if (!CouldBelongTo(c.settings, fresh) || !IsPoorerThan(fresh, c.settings)) continue;
    const bool seen = std::any_of(sensors.begin(), sensors.end(), [&](const StoredCapture* s) {
      return s->settings.sn == c.settings.sn;
    });
    if (!seen) sensors.push_back(&c);
  }
  for (const StoredCapture* c : sensors) {
    if (sensors.size() > 1) {
      const std::string sn = c->settings.sn.empty() ? "(none)" : c->settings.sn;
      if (!Ask("More than one saved settings file could belong to the attached sensor.\n\n" +
                   std::string("Restore the settings saved ") + SavedAtText(c->savedAt) +
                   " for serial number " + sn + ", address '" + c->settings.address + "'?\n(" +
                   c->path + ")\n\nClick OK to use them.\nClick CANCEL to see the next.",
               "Saved Settings")) {
        continue;
      }
    }
    if (store_->Claim(c->path)) return *c;
  }
  return std::nullopt;
}

// The sensor's firmware runs: capture its settings, keep the capture, and decide
// whether it or an earlier run's capture is what goes back.
int SensorUpdate::CaptureSettings() {
  const std::string& target = state_.targetName;
  ShowStatus("Saving settings for this digital sensor...");
  WriteControl('[');
  PumpDelay(500);
  const std::string capturePath = store_->NewCapturePath();
  if (capturePath.empty()) {
    Report(The() + " cannot save the settings of your " + target + " in\n" + state_.dataFolder +
               ".\n\nNothing was changed on the sensor." +
               "\nPlease make sure that folder can be written to.",
           "Settings Error");
    return kRunSettingsNotRestorable;
  }
  int result = DPSaveInfo(connection_, capturePath.c_str());
  if (result < 0 && connection_.settingsSaved) {
    // Read, but the file would not take a value: nothing could bring it back. Say
    // which value when it is one no write could carry either.
    std::remove(capturePath.c_str());
    restore_ = SDITakeSettings(connection_.sdi);
    haveCapture_ = true;
    if (CheckRestorable() < 0) return kRunSettingsNotRestorable;
    haveCapture_ = false;
    Report(
        The() + " cannot save the settings of your " + target +
            ": a value it holds cannot be kept in a settings file (see the log)." +
            "\n\nNothing was changed on the sensor. Please contact Vazavad for help.\n\n[Error " +
            std::to_string(result) + "]",
        "Settings Error");
    return kRunSettingsNotRestorable;
  }
  if (result < 0) {
    std::remove(capturePath.c_str());
    if (!state_.repMode && !state_.factoryMode) {
      Report("This " + state_.windowTitle + " could not retrieve the settings from your " + target +
                 ".\nPlease try again or contact Vazavad for help.",
             "Settings Error");
      return result;
    }
    if (!Ask(The() + " could not retrieve the settings from your " + target +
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
    const std::optional<StoredCapture> saved = ChooseSavedCapture(store_->Unfinished(), fresh);
    if (saved) {
      // The sensor has lost settings an interrupted run saved: those go back, and
      // this poorer capture is only archived.
      restore_ = saved->settings;
      capturePath_ = saved->path;
      haveCapture_ = true;
      store_->File(capturePath, fresh, false);
      if (log_ != nullptr) {
        log_->Print(kLogError, "KivoBSL Host",
                    "The sensor holds less than the settings saved in %s: those will be restored",
                    capturePath_.c_str());
      }
    } else {
      restore_ = fresh;
      haveCapture_ = true;
      capturePath_ = store_->File(capturePath, fresh, true);
      if (capturePath_.empty()) {
        Report(The() + " cannot save the settings of your " + target + " in\n" +
                   store_->UnfinishedFolder() + ".\n\nNothing was changed on the sensor." +
                   "\nPlease make sure that folder can be written to.",
               "Settings Error");
        return kRunSettingsNotRestorable;
      }
      // Earlier unfinished captures of this very sensor are superseded by this one.
      if (!fresh.sn.empty()) {
        for (const StoredCapture& c : store_->Unfinished()) {
          if (c.path != capturePath_ && c.settings.sn == fresh.sn && store_->Claim(c.path)) {
            store_->Finish(c.path);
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
// they come from the capture that run saved.
int SensorUpdate::UseSavedCapture(bool alreadyAsked) {
  const std::optional<StoredCapture> saved =
      ChooseSavedCapture(store_->Unfinished(), SensorSettings{});
  if (saved) {
    restore_ = saved->settings;
    capturePath_ = saved->path;
    state_.settingsPath = capturePath_;
    haveCapture_ = true;
    if (log_ != nullptr) {
      log_->Print(kLogError, "KivoBSL Host",
                  "The sensor's loader runs: restoring the settings saved in %s",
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
  if (alreadyAsked) return 1;
  const std::string& target = state_.targetName;
  if (!state_.repMode && !state_.factoryMode) {
    Report("The firmware loader of your " + target + " is running, so its settings cannot be\n" +
               "read, and no saved settings of an earlier update were found in\n" +
               state_.dataFolder + ".\n\nNothing was changed by this run. To load the firmware " +
               "without putting settings back,\nrun the updater in its service mode (-rep), " +
               "then calibrate the sensor and set its address.",
           "Settings Error");
    return kRunNoSavedSettings;
  }
  if (!Ask(The() + " found the firmware loader of your " + target +
               " running and no saved settings for it.\n\nClick OK to load new firmware without " +
               "putting settings back.\nClick CANCEL to quit the updater.",
           "Settings Retrieve Error")) {
    cancelled_ = true;
    return kRunCancelled;
  }
  return 1;
}

// Whatever could keep the settings from going back is found before the erase.
int SensorUpdate::CheckRestorable() {
  if (!haveCapture_) return 1;
  const std::vector<SettingsProblem> problems = SDIUnsendableSettings(restore_);
  if (problems.empty()) return 1;
  std::string text = The() + " cannot update your " + state_.targetName +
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
    Report(The() + " failed to set the sensor type for your " + target +
               ".\n\nThe sensor type will be auto-determined by the firmware.\n\n[Error " +
               std::to_string(typed) + "]",
           "Settings Error");
  }
  const uint8_t typeSet = typed < 0                  ? 0
                          : IsFamilyCode(typeWanted) ? typeNow
                                                     : static_cast<uint8_t>(typeWanted);

  // A write counts once the sensor reads it back.
  SensorSettings found;
  const int read = SDIReadBackSettings(sdi, &found);
  if (read < 0) {
    notRestored_ = {"every setting (the sensor did not answer the read-back)"};
  } else {
    // Firmware that reports no type at all cannot show it; any other answer must match.
    const uint8_t checkType = found.sensorType == 0 ? 0 : typeSet;
    if (haveCapture_) notRestored_ = SDISettingsNotRestored(expected, found, checkType);
    if (!haveCapture_ && checkType != 0 && found.sensorType != checkType) {
      notRestored_ = {"sensor type"};
    }
    if (typed < 0 && found.sensorType != 0 && found.sensorType != expected.sensorType) {
      notRestored_.push_back("sensor type");
    }
  }
  if (notRestored_.empty()) {
    if (log_ != nullptr && haveCapture_) {
      log_->Print(kLogSuccess, "KivoBSL Host", "Every restored setting read back from the sensor");
    }
    return 1;
  }
  if (log_ != nullptr) {
    log_->Print(kLogError, "KivoBSL Host", "Settings not restored: %s",
                Joined(notRestored_).c_str());
  }
  std::string text = The() + " put new firmware in your " + target +
                     ", but these settings did not read back as saved:\n" + Joined(notRestored_) +
                     ".\n\nThey are kept in " + CapturePlace() +
                     ".\nRun the updater again to put them back, or calibrate this sensor and " +
                     "check its address.";
  if (restored < 0) text += "\n\n[Error " + std::to_string(restored) + "]";
  Report(text, "Settings Error");
  return kRunSettingsNotVerified;
}

}  // namespace kivo
