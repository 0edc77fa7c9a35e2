// The digital-sensor update run: connect to the communication device, capture the
// sensor's settings, start and take over its loader, erase, upload, restart, check
// the new firmware and put the settings back. Front ends drive it through
// UpdateFrontEnd; it knows no toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/update_frontend.h"
#include "app/updater_state.h"
#include "protocol/settings_store.h"
#include "sdi12/sensor_settings.h"

namespace kivo {

class KivoLog;
class KivoBSLHost;

// Results of a run beyond the engines' own codes.
constexpr int kRunUpdated = 1;
constexpr int kRunCancelled = -40;
// The new firmware runs, but not every captured value read back from the sensor.
constexpr int kRunSettingsNotVerified = -150;
// After the upload the sensor did not report the new firmware's version.
constexpr int kRunFirmwareNotConfirmed = -151;
// The sensor's loader runs, its settings cannot be read, and no saved capture exists.
constexpr int kRunNoSavedSettings = -152;
// A captured value no write or settings file can carry: found before the erase.
constexpr int kRunSettingsNotRestorable = -153;
// Saved settings may be this sensor's, but the sensor cannot confirm it (no serial
// number) and nobody said they are: nothing was changed.
constexpr int kRunIdentityNotConfirmed = -154;
// The settings file named for the restore holds another sensor's settings, or less
// than the sensor holds: nothing was changed.
constexpr int kRunNamedCaptureRefused = -155;
// The data folder cannot keep the capture (full, or not writable): found before the
// device is asked anything, or before the erase.
constexpr int kRunSettingsNotSaved = -156;
struct Kivo_protocol;
struct InstrumentIdentity;

class SensorUpdate {
 public:
  SensorUpdate(UpdaterState& state, KivoLog* log, Kivo_protocol& connection, KivoBSLHost& loader,
               InstrumentIdentity& identity, UpdateFrontEnd& ui);
  ~SensorUpdate();
  SensorUpdate(const SensorUpdate&) = delete;
  SensorUpdate& operator=(const SensorUpdate&) = delete;

  // One whole run: the start-of-run steps, RunSensorUpdate and the end-of-run
  // steps. Returns RunSensorUpdate's result.
  int Run();

  // 1 when the sensor was updated; -40 when the user cancelled (a question, the close
  // guard, Ctrl-C). Every other result comes after its failure was reported: -20
  // connection, -120/-121 device or firmware window, -130 battery, -150 settings not
  // verified, -151 firmware not confirmed, -152 loader running with nothing saved,
  // -153 a value no restore can carry, -154 saved settings the sensor cannot confirm
  // and nobody answered for, -155 a named settings file refused, -156 the data folder
  // cannot keep the capture, -82/-110 the loader could not be started or attached,
  // -66 corrupt new firmware; the firmware image's check (-103, -104, -101), a named
  // file that cannot be read (the settings-file reader's codes), and the codes of
  // BSLHandOff, DPSaveInfo, the erase, the upload and SDICheckBinary as they come.
  int RunSensorUpdate();

  // The loader engine's progress hook; returns continueUpdate.
  bool BSLProgress(uint32_t total, uint32_t done, int phase, char operation);

  // Whether the firmware in the sensor may be replaced, by the identity's version window.
  bool CheckFirmwareWindow(const InstrumentIdentity& identity);
  void ShowCalibrationNotice(uint32_t instrumentType);

  int Progress() const { return bar_; }
  // Seconds the last successful run took.
  int LastSeconds() const { return lastSeconds_; }
  // Where the capture the last run restored from now lies (empty: none), and
  // whether it is still among the unfinished ones.
  const std::string& CapturePath() const { return capturePath_; }
  // The values the last run could not verify on the sensor.
  const std::vector<std::string>& NotRestored() const { return notRestored_; }
  // Whether the last run was stopped by the user (close, Ctrl-C or a Cancel answer).
  bool WasCancelled() const { return cancelled_; }
  // The settings the last run took (or found saved) to put back, with the serial
  // number and the firmware version they were read under; null when it had none.
  const SensorSettings* Captured() const { return haveCapture_ ? &restore_ : nullptr; }
  // The version the new firmware reported (0: the run did not get that far).
  uint32_t NewVersion() const { return newVersion_; }
  // False when the settings put back came from a capture the sensor could not
  // confirm as its own (no serial number to compare), on the user's word.
  bool IdentityConfirmed() const { return identityConfirmed_; }
  // The capture put back as the store lists it (its time and port).
  const StoredCapture& RestoredCapture() const { return restoredCapture_; }
  // False when the firmware image names no version, so the new firmware was
  // confirmed by its code check alone.
  bool VersionCompared() const { return versionCompared_; }
  // Why the capture of a successful run could not be archived (empty: it was, or
  // there was none); the capture then stays at CapturePath().
  const std::string& ArchiveProblem() const { return archiveProblem_; }

 private:
  void ShowStatus(const std::string& text);
  void SetBar(int position);
  void StepBar(int steps) { SetBar(bar_ + steps); }
  void Report(const std::string& text, const std::string& title, ReportKind kind = kReportError);
  bool Ask(const std::string& text, const std::string& title);
  void WriteControl(char c);
  void ClearCapturedSettings();
  std::string TheUpdater() const;  // "The " + windowTitle
  std::string EncounteredError(int result) const;

  // --- steps of the run (each reports its own failure) ---
  int CheckImage();
  int Connect();
  int CheckDevice();
  int CaptureSettings();
  int UseSavedCapture(bool alreadyAsked);
  int ReadNamedCapture();
  int UseNamedCapture(const SensorSettings& fresh);
  int CheckStorage();
  int CheckRestorable();
  int ConfirmFirmware();
  int RestoreSettings();

  // The user stopped the run (closed the window, Ctrl-C): polled between steps.
  bool Cancelled();
  // Ends the run as cancelled, with a report when the user did not answer Cancel.
  int Cancel(bool loaderStarted);
  // An unfinished capture that may be this sensor's and holds more than `sensor`,
  // claimed for this run: one the sensor confirms by its serial number, else one the
  // user accepts when asked. Null when none; the captures offered and not taken are
  // left in offeredNotTaken_.
  std::optional<StoredCapture> ChooseSavedCapture(const SensorSettings& sensor, bool loaderRuns);
  // Takes `capture` as what goes back.
  void UseCapture(const StoredCapture& capture, bool confirmed);
  // Stops the run because saved settings may be this sensor's and nobody said so.
  int ReportUnconfirmedCaptures(bool loaderRuns);
  std::string StorageProblemText(const StoreError& error) const;
  std::string CapturePlace() const;
  UpdaterState& state_;
  KivoLog* log_;
  Kivo_protocol& connection_;
  KivoBSLHost& loader_;
  InstrumentIdentity& identity_;
  UpdateFrontEnd& ui_;
  int bar_ = 0;
  // The whole run's progress: the erase's pass over the bar counts as the stretch
  // up to where the upload starts.
  int runProgress_ = 0;
  bool erasing_ = false;
  int eraseFrom_ = 0;
  float uploadProgress_ = 0;
  int lastSeconds_ = 0;
  std::unique_ptr<SettingsStore> store_;
  bool haveCapture_ = false;  // restore_ holds what the run must put back
  SensorSettings restore_;
  std::string capturePath_;  // its file
  std::vector<std::string> notRestored_;
  bool pastUpload_ = false;     // the new firmware is in; a stop would only lose settings
  bool cancelled_ = false;
  int32_t typeToSet_ = 0;  // 0: the target's type
  uint32_t newVersion_ = 0;
  bool identityConfirmed_ = true;
  bool versionCompared_ = true;
  std::string archiveProblem_;
  StoredCapture restoredCapture_;
  std::vector<StoredCapture> offeredNotTaken_;
  bool namedCaptureUnfinished_ = false;  // the --from file is one of the store's
};

// Sensor-type acceptance: whether a sensor reporting type `code` may take
// firmware for `target` (a type code, or one of the family codes 260 to 264).
bool SensorTypeAccepted(int32_t target, uint32_t code);

// A version times 100 as the messages show it: 123 -> "1.23".
std::string VersionForDisplay(uint32_t version);

}  // namespace kivo
