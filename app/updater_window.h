// The updater's one window without its toolkit: what start-up shows, what each
// menu item, button and timer does, the close guard, the values kept between runs,
// and the window as the update run's front end. A toolkit's window builds its
// controls from window_layout.h, forwards the user's actions here and carries out
// what this asks of it through UpdaterWindowView.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/port_choice.h"
#include "app/update_frontend.h"
#include "app/updater_state.h"
#include "app/updater_window_view.h"
#include "protocol/instrument_identity.h"
#include "transport/serial_port.h"

namespace kivo {

class KivoBSLHost;
class KivoLog;
struct Kivo_protocol;

struct UpdaterWindowOptions {
  std::vector<std::string> arguments;  // the command line after the program name
  PortDiscovery discoverPorts;         // CommPortEnum when empty
  // Builds the loader engine (the embedded image when empty); tests hand in one
  // whose construction failed.
  std::function<std::unique_ptr<KivoBSLHost>(KivoLog*)> makeLoader;
};

class UpdaterWindow : public UpdateFrontEnd {
 public:
  UpdaterWindow(UpdaterWindowView& view, UpdaterWindowOptions options);
  ~UpdaterWindow() override;

  // The controls' first states (call once the view has built them).
  void ShowInitialState();

  // --- what the user and the timers do ---
  // The window is shown for the first time: start-up.
  void Shown();
  // The title bar's close or "Exit": true when the window may close (the settings
  // are then written).
  bool CloseRequested();
  void StartClicked();
  void CloseClicked();
  void MenuChosen(int item);
  void PortListOpening();
  void PortChosen(int index);
  void TimerExpired(WindowTimer timer);

  // Chooses the target sensor: one check mark in the sensor list, the version-check
  // path, the target's name and the first caption.
  void SetTargetSensor(int32_t code);
  // The close guard: false while a run is in progress and the user keeps it going.
  bool ConfirmQuit();
  // A message with one OK button, its beep, and a copy in the error file.
  void ReportToUser(const std::string& text, const std::string& title, ReportKind kind);
  // Work that shows a message (the web services' answers): at once, or, while an
  // update runs, once it has ended; a modal message inside the run's waits would
  // hold the run up until answered.
  void WhenIdle(std::function<void()> work);
  // Runs the work held back during a run; called when a run ends.
  void RunDeferredWork();

  // Test hook: choose a port that discovery did not list (a simulator's line) and
  // enable Start. The next Start runs against it.
  void SetPortForTesting(const std::string& portName, const std::string& portText);

  // --- what start-up built (absent before the window was first shown) ---
  UpdaterState& state() { return state_; }
  const UpdaterState& state() const { return state_; }
  KivoLog* log() const { return log_.get(); }
  Kivo_protocol* connection() const { return connection_.get(); }
  KivoBSLHost* loader() const { return loader_.get(); }
  InstrumentIdentity& identity() { return identity_; }
  const PortList& portList() const { return portList_; }
  int selectedPortIndex() const { return selectedPortIndex_; }
  const std::string& versionCheckPath() const { return versionCheckPath_; }
  const std::string& applicationTitle() const { return applicationTitle_; }
  bool startupDone() const { return startupDone_; }
  int lastRunResult() const { return lastRunResult_; }

  // --- UpdateFrontEnd ---
  void ShowStatus(const std::string& text) override;
  void SetStatusVisible(bool visible) override;
  void SetProgress(int position) override;
  void SetConnectLabel(const std::string& text) override;
  void Pump() override;
  void SetRunning(bool running) override;
  void Report(const std::string& text, const std::string& title, ReportKind kind) override;
  bool Ask(const std::string& text, const std::string& title) override;
  void Beep() override;

 private:
  void ReadStoredValues();
  void WriteStoredValues();
  void FillPortList();
  void SelectPort(int index);
  void RunUpdate();
  void ConstructorErrorsExpired();
  void SetSensorItemsEnabled(bool enabled);

  void OpenFirmwareFile();
  void DumpFirmwareImage();
  void ToggleVerboseErrorFile();
  void ToggleReplaceSerialNumber();

  UpdaterWindowView& view_;
  UpdaterWindowOptions options_;

  UpdaterState state_;
  std::unique_ptr<KivoLog> log_;
  std::unique_ptr<Kivo_protocol> connection_;
  std::unique_ptr<KivoBSLHost> loader_;
  InstrumentIdentity identity_;
  SerialPort portRecord_;  // used only for port discovery
  PortList portList_;
  int selectedPortIndex_ = -1;
  bool hasSavedPort_ = false;
  std::string versionCheckPath_;
  std::string applicationTitle_;  // targetName + " Updater"
  bool startupDone_ = false;
  bool closeApproved_ = false;  // the Close button closes without the guard
  bool busyCursor_ = false;
  int lastRunResult_ = 0;
  std::vector<std::function<void()>> deferred_;
};

}  // namespace kivo
