// The updater's one window on Qt Widgets: the controls and menus built from the
// shared layout, with every decision left to the toolkit-free UpdaterWindow. It
// also hands the web services their requests through signals.
#pragma once

#include <QList>
#include <QMainWindow>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/updater_window.h"
#include "app/updater_window_view.h"

class QAction;
class QLineEdit;
class QProgressBar;
class QTimer;

namespace kivo::gui {

class DialogProvider;
class PortComboBox;

// Adds the dialog provider to the core's options; the constructor hands the whole object to the
// core and keeps the provider pointer.
struct MainWindowOptions : UpdaterWindowOptions {
  DialogProvider* dialogs = nullptr;  // not owned; the real Qt dialogs when absent
};

// Inherits the view privately, so only the window itself, and the core through the view it was
// given, can call the view methods.
class MainWindow : public QMainWindow, private UpdaterWindowView {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The members below only forward to the core, which holds all state and decisions.
  UpdaterWindow& core() { return core_; }

  // --- the core's state and actions, for the web services and tests ---
  void SetTargetSensor(int32_t code) { core_.SetTargetSensor(code); }
  // True when the window may close; the core decides using the dialogs and the run state.
  bool ConfirmQuit() { return core_.ConfirmQuit(); }
  void ReportToUser(const std::string& text, const std::string& title, ReportKind kind) {
    core_.ReportToUser(text, title, kind);
  }
  // Sets the port directly, without the port list or the user.
  void SetPortForTesting(const std::string& portName, const std::string& portText) {
    core_.SetPortForTesting(portName, portText);
  }
  UpdaterState& state() { return core_.state(); }
  KivoLog* log() const { return core_.log(); }
  Kivo_protocol* connection() const { return core_.connection(); }
  KivoBSLHost* loader() const { return core_.loader(); }
  const PortList& portList() const { return core_.portList(); }
  int selectedPortIndex() const { return core_.selectedPortIndex(); }
  const std::string& versionCheckPath() const { return core_.versionCheckPath(); }
  const std::string& applicationTitle() const { return core_.applicationTitle(); }
  bool startupDone() const { return core_.startupDone(); }
  int lastRunResult() const { return core_.lastRunResult(); }
  // The sensor actions in menu order, matching the core's menu indexes.
  const QList<QAction*>& sensorItems() const { return sensorItems_; }

 signals:
  // A run armed by Start or "Update Firmware" has ended with this result.
  void runFinished(int result);
  // Menu items whose work lives in the web services.
  void feedbackRequested();
  // silent is passed through from the core's RequestNewerVersionCheck.
  void newerVersionCheckRequested(bool silent);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildKeys();
  DialogProvider& Dialogs();
  // Returns null for a part that no layout row created, since parts_ starts all null.
  QWidget* Part(WindowPart part) const { return parts_[static_cast<size_t>(part)]; }

  // --- UpdaterWindowView ---
  void SetCaption(const std::string& text) override;
  void SetText(WindowPart which, const std::string& text) override;
  void SetShown(WindowPart which, bool shown) override;
  void SetEnabled(WindowPart which, bool enabled) override;
  void SetDefaultButton(WindowPart which) override;
  void FocusNewSerialNumber() override;
  void ClearNewSerialNumber() override;
  void SetProgress(int position) override;
  void SetBusyCursor(bool busy) override;
  void SetMenuShown(int item, bool shown) override;
  void SetMenuEnabled(int item, bool enabled) override;
  void SetMenuChecked(int item, bool checked) override;
  void SetMenuCaption(int item, const std::string& caption) override;
  void SetPortItems(const std::vector<std::string>& items) override;
  void SetPortSelection(int index) override;
  void StartTimer(WindowTimer timer, uint32_t ms) override;
  void CloseWindow() override;
  void Pump() override;
  void InstallEventPump() override;
  void Report(const std::string& text, const std::string& title, ReportKind kind) override;
  bool AskOkCancel(const std::string& text, const std::string& title) override;
  bool WarnOk(const std::string& text, const std::string& title) override;
  std::string OpenFirmwareFile(const std::string& startFolder) override;
  std::string SaveFirmwareImage(const std::string& startFolder) override;
  void Beep(uint32_t sound) override;
  std::optional<StoredValue> ReadStoredValue(const std::string& name) override;
  void WriteStoredValues(const std::vector<NamedStoredValue>& values) override;
  std::string ProgramVersion() override;
  void RequestFeedback() override;
  void RequestNewerVersionCheck(bool silent) override;
  void RunFinished(int result) override;

  // Not owned; when null, Dialogs falls back to ownDialogs_.
  DialogProvider* dialogs_ = nullptr;
  // Created only by Dialogs, on first use, and only when no provider was given.
  std::unique_ptr<DialogProvider> ownDialogs_;
  // Declared after dialogs_, so it is built after that pointer is set.
  UpdaterWindow core_;
  // Read by the destructor to decide whether to restore plain sleeping.
  bool pumpInstalled_ = false;

  // Holds every control built from the layout, indexed by WindowPart.
  std::array<QWidget*, 13> parts_{};
  PortComboBox* portList_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLineEdit* newSerial_ = nullptr;
  // Every recorded menu action, sensor separators included, keyed by item number.
  std::map<int, QAction*> menuItems_;
  QList<QAction*> sensorItems_;
  // One single-shot timer for each of the three WindowTimer values made in the constructor.
  std::map<WindowTimer, QTimer*> timers_;
};

}  // namespace kivo::gui
