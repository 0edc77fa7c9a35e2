// The updater's one window: port choice, status line and progress bar, Start and
// Close, the File, Settings and Help menus, the start-up when it is first shown and
// the persisted settings written when it closes. It is also the update run's front
// end: the run reports, asks and shows progress through it.
#pragma once

#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/port_choice.h"
#include "app/update_frontend.h"
#include "app/updater_state.h"
#include "protocol/instrument_identity.h"
#include "transport/serial_port.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kivo {
class KivoBSLHost;
class KivoLog;
struct Kivo_protocol;
}  // namespace kivo

namespace kivo::gui {

class DialogProvider;
class PortComboBox;

struct MainWindowOptions {
  std::vector<std::string> arguments;  // the command line after the program name
  DialogProvider* dialogs = nullptr;   // not owned; the real Qt dialogs when absent
  PortDiscovery discoverPorts;         // CommPortEnum when empty
  // Builds the loader engine (the embedded image when empty); tests hand in one
  // whose construction failed.
  std::function<std::unique_ptr<KivoBSLHost>(KivoLog*)> makeLoader;
};

// Where the window keeps its values between runs of the program (QSettings).
inline constexpr char kSettingsOrganization[] = "Vazavad Devices, Inc";
inline constexpr char kSettingsApplication[] = "KivoBSL";

class MainWindow : public QMainWindow, public UpdateFrontEnd {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Chooses the target sensor: one check mark in the sensor list, the version-check
  // path, the target's name and the first caption.
  void SetTargetSensor(int32_t code);
  // The close guard: false while a run is in progress and the user keeps it going.
  bool ConfirmQuit();
  // A message with one OK button, its beep, and a copy in the error file.
  void ReportToUser(const std::string& text, const std::string& title, ReportKind kind);

  // --- what start-up built (absent before the window was first shown) ---
  UpdaterState& state() { return state_; }
  KivoLog* log() const { return log_.get(); }
  Kivo_protocol* connection() const { return connection_.get(); }
  KivoBSLHost* loader() const { return loader_.get(); }
  InstrumentIdentity& identity() { return identity_; }
  const PortList& portList() const { return portList_; }
  int selectedPortIndex() const { return selectedPortIndex_; }
  const std::string& versionCheckPath() const { return versionCheckPath_; }
  const std::string& applicationTitle() const { return applicationTitle_; }
  const QList<QAction*>& sensorItems() const { return sensorItems_; }
  bool startupDone() const { return startupDone_; }
  int lastRunResult() const { return lastRunResult_; }

  // Test hook: choose a port that discovery did not list (a simulator's line) and
  // enable Start. The next Start runs against it.
  void SetPortForTesting(const std::string& portName, const std::string& portText);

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

 signals:
  // A run armed by Start or "Update Firmware" has ended with this result.
  void runFinished(int result);
  // Menu items whose work lives in the web services.
  void feedbackRequested();
  void newerVersionCheckRequested(bool silent);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  DialogProvider& Dialogs();

  void FormShow();
  void FormClose();
  void FillPortList();
  void SelectPort(int index);

  void timerStartTimer();
  void timerConstructorErrorsTimer();
  void tWebCheckTimer();
  void cbCommPortDropDown();
  void cbCommPortChange(int index);
  void btnStartClick();
  void btnCloseClick();
  void UpdateFirmware1Click();
  void Exit1Click();
  void OpenFirmwareFile1Click();
  void DumpFirmwareImage1Click();
  void VerboseErrorFile1Click();
  void ForceFindAllCommPorts1Click();
  void PromptforSerialNumber1Click();
  void DontEraseData1Click();
  void Help2Click();
  void About1Click();

  MainWindowOptions options_;
  std::unique_ptr<DialogProvider> ownDialogs_;

  // Program-wide state and engines (built by FormShow).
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

  // Controls.
  QLabel* Image1_ = nullptr;
  QLabel* userText1_ = nullptr;
  QLabel* userText2_ = nullptr;
  QLabel* lblConnect_ = nullptr;
  QLabel* commLabel_ = nullptr;
  PortComboBox* cbCommPort_ = nullptr;
  QLabel* Label1_ = nullptr;
  QLabel* statusText_ = nullptr;
  QProgressBar* statusBar_ = nullptr;
  QLabel* newSN_ = nullptr;
  QLineEdit* newSNstr_ = nullptr;
  QPushButton* btnClose_ = nullptr;
  QPushButton* btnStart_ = nullptr;

  // Timers (one-shot, off until armed).
  QTimer* timerStart_ = nullptr;
  QTimer* timerConstructorErrors_ = nullptr;
  QTimer* tWebCheck_ = nullptr;

  // Menu items.
  QAction* OpenFirmwareFile1_ = nullptr;
  QAction* UpdateFirmware1_ = nullptr;
  QAction* DumpFirmwareImage1_ = nullptr;
  QAction* Exit1_ = nullptr;
  QAction* VerboseErrorFile1_ = nullptr;
  QAction* ForceFindAllCommPorts1_ = nullptr;
  QAction* DontEraseData1_ = nullptr;
  QAction* PromptforSerialNumber1_ = nullptr;
  QAction* sensorSeparator_ = nullptr;
  QAction* Set1_ = nullptr;
  QList<QAction*> sensorItems_;
  QAction* Help2_ = nullptr;
  QAction* SendFeedback1_ = nullptr;
  QAction* CheckforUpdates1_ = nullptr;
  QAction* About1_ = nullptr;
};

}  // namespace kivo::gui
