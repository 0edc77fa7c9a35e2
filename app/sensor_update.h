// The digital-sensor update run: connect to the communication device, capture the
// sensor's settings, start and take over its loader, erase, upload, restart, check
// the new firmware and put the settings back. Front ends drive it through
// UpdateFrontEnd; it knows no toolkit.
#pragma once

#include <cstdint>
#include <string>

#include "app/update_frontend.h"
#include "app/updater_state.h"

namespace kivo {

class KivoLog;
class KivoBSLHost;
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

  // 1 when the sensor was updated, -40 when the user cancelled a question, any
  // other negative value after the failure was reported.
  int RunSensorUpdate();

  // The loader engine's progress hook; returns continueUpdate.
  bool BSLProgress(uint32_t total, uint32_t done, int phase, char operation);

  // Whether the firmware in the sensor may be replaced, by the identity's version window.
  bool CheckFirmwareWindow(const InstrumentIdentity& identity);
  void ShowCalibrationNotice(uint32_t instrumentType);

  int Progress() const { return bar_; }
  // Seconds the last successful run took.
  int LastSeconds() const { return lastSeconds_; }

 private:
  void ShowStatus(const std::string& text);
  void SetBar(int position);
  void StepBar(int steps) { SetBar(bar_ + steps); }
  void Report(const std::string& text, const std::string& title, ReportKind kind = kReportError);
  bool Ask(const std::string& text, const std::string& title);
  void WriteControl(char c);
  void ClearCapturedSettings();
  bool ReturnDeviceToPrompt(int connectResult);
  std::string The() const;  // "The " + windowTitle
  std::string EncounteredError(int result) const;

  UpdaterState& state_;
  KivoLog* log_;
  Kivo_protocol& connection_;
  KivoBSLHost& loader_;
  InstrumentIdentity& identity_;
  UpdateFrontEnd& ui_;
  int bar_ = 0;
  float uploadProgress_ = 0;
  int lastSeconds_ = 0;
  bool restoreFailed_ = false;
};

// Sensor-type acceptance: whether a sensor reporting type `code` may take
// firmware for `target` (a type code, or one of the family codes 260 to 264).
bool SensorTypeAccepted(int32_t target, uint32_t code);

// A version times 100 as the messages show it: 123 -> "1.23".
std::string VersionForDisplay(uint32_t version);

}  // namespace kivo
