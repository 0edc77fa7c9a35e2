// Start-up when the window is first shown, the persisted settings written at close,
// the port list and the start-up timers.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QTimer>

#include "app/gui/event_pump.h"
#include "app/gui/main_window.h"
#include "app/gui/port_combo_box.h"
#include "app/sensor_items.h"
#include "app/startup.h"
#include "app/window_texts.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/kivo_protocol.h"
#include "transport/kivo_log.h"
#include "web/qt_text.h"

namespace kivo::gui {
// Runs the window's start-up once, on its first show, and writes the kept settings back when a
// close is accepted. FormShow centres the window, prepares the shared state from the command line
// and reads the stored settings. It then builds the log, the protocol connection and the loader in
// that order, because the later two are given the log. It fills the port drop-down in the same
// order as portList_, so a drop-down index is also a list index, which SelectPort and
// cbCommPortChange rely on. Two timers, each stopped on its first tick, then start the
// newer-version check and, when the loader reports a negative status, the launch-error report. The
// startupDone_ guard keeps later show events, such as a restore from minimised, from running
// FormShow again.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!startupDone_) {
    startupDone_ = true;
    FormShow();
  }
}

void MainWindow::FormShow() {
  // Centring is skipped when Qt reports no primary screen; the frame geometry is used so the title
  // bar is counted in the centring.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  // The command line is parsed before the state is prepared, because PrepareStartupState reads the
  // switches, and the title and captions below need the target name it sets.
  const CommandLineSwitches switches = ParseCommandLine(options_.arguments);
  PrepareStartupState(state_, switches, DataFolder());
  SetTargetSensor(kStartupTargetSensor);

  setWindowTitle(Q(state_.windowTitle));
  // The task-bar title. Linux desktops show the window caption there, and Qt would
  // append an application display name to every caption, so it is only kept.
  applicationTitle_ = ApplicationTitleFor(state_.targetName);
  About1_->setText(Q(AboutCaptionFor(state_.targetName)));

  // Representative mode only enables the open-firmware item; factory mode shows the extra items,
  // and the sensor list only in a digital-sensor build.
  if (state_.repMode) OpenFirmwareFile1_->setEnabled(true);
  if (state_.factoryMode) {
    PromptforSerialNumber1_->setVisible(true);
    DontEraseData1_->setVisible(true);
    if (state_.digitalSensorBuild) {
      sensorSeparator_->setVisible(true);
      Set1_->setVisible(true);  // a heading: it stays disabled
      // Each index i is used in both sensorItems_ and SensorMenuItems(), so the two lists must
      // stay the same length and in the same order.
      for (int i = 0; i < sensorItems_.size(); ++i) {
        sensorItems_[i]->setVisible(SensorMenuItems()[i].shownInFactoryMode);
      }
    }
  }

  {
    QSettings settings(QString::fromLatin1(kSettingsOrganization),
                       QString::fromLatin1(kSettingsApplication));
    // A missing key counts as off, and so does a stored 0; any other number turns probing of all
    // ports on.
    state_.findAllComms =
        settings.contains("FindAllComms") && settings.value("FindAllComms").toInt() != 0;
    ForceFindAllCommPorts1_->setChecked(state_.findAllComms);
    // Verbose logging is switched on at every start-up; the stored VerboseLog value is written at
    // close but not read here.
    state_.verboseLog = true;
    VerboseErrorFile1_->setChecked(true);
    hasSavedPort_ = settings.contains("CommPort");
    // Without a saved port, portName is empty, so PreselectPort's name match is skipped and the
    // first listed port is chosen.
    state_.portName = hasSavedPort_ ? settings.value("CommPort").toString().toStdString() : "";
  }

  InstallEventPump();
  // The log is opened on the errors path that PrepareStartupState set; with verboseLog forced on
  // above, it logs at verbose level.
  log_ = std::make_unique<KivoLog>(state_.errorsPath, state_.verboseLog ? kLogVerbose : kLogError,
                                   false);
  connection_ = std::make_unique<Kivo_protocol>(log_.get());
  // A loader factory in the options, when given, replaces the real KivoBSLHost.
  loader_ = options_.makeLoader ? options_.makeLoader(log_.get())
                                : std::make_unique<KivoBSLHost>(log_.get());

  // The port record is reset and given the log before discovery, which uses it.
  portRecord_ = SerialPort{};
  portRecord_.log = log_.get();
  FillPortList();
  // PreselectPort returns -1 only for an empty list. In that case the placeholder text becomes
  // item 0, the port is cleared and Start stays disabled until the user picks a real port.
  const int preselected = PreselectPort(portList_, hasSavedPort_, state_.portName);
  if (preselected >= 0) {
    SelectPort(preselected);
  } else {
    cbCommPort_->addItem(QString::fromLatin1(kNoCommPortsFound));
    cbCommPort_->setCurrentIndex(0);
    selectedPortIndex_ = 0;
    state_.portName.clear();
    state_.portText.clear();
    btnStart_->setEnabled(false);
  }

  userText2_->setText(QString::fromUtf8(loader_->imageName));
  userText1_->setText(Q(UserText1For(state_.targetName)));
  commLabel_->setText(Q(CommLabelFor(kDeviceDescription)));
  lblConnect_->setText(Q(ConnectLabelFor(kDeviceName)));

  tWebCheck_->start();
  // The launch-error timer is only armed when the loader reported a negative status. Its handler
  // closes the window.
  if (loader_->status < 0) timerConstructorErrors_->start();
}

void MainWindow::FillPortList() {
  cbCommPort_->clear();
  // The combo is cleared first and then refilled from portList_ entry by entry. With no ports it
  // is left empty, and the caller adds the placeholder.
  DiscoverPorts(options_.discoverPorts, portRecord_, portList_, state_.findAllComms);
  for (uint32_t i = 0; i < portList_.count; ++i) {
    cbCommPort_->addItem(QString::fromUtf8(portList_.entries[i].description));
  }
}

void MainWindow::SelectPort(int index) {
  selectedPortIndex_ = index;
  cbCommPort_->setCurrentIndex(index);
  if (index >= 0 && static_cast<uint32_t>(index) < portList_.count) {
    state_.portName = portList_.entries[index].name;
    state_.portText = portList_.entries[index].description;
  }
}

void MainWindow::cbCommPortDropDown() {
  FillPortList();
  // The item count is taken before any placeholder is added. An empty refresh therefore hands 0 to
  // ReselectAfterRefresh, which selects index 0, the placeholder.
  const int items = cbCommPort_->count();
  if (items == 0) cbCommPort_->addItem(QString::fromLatin1(kNoCommPortsFound));
  // The refresh keeps portName; only the user's choice changes it.
  cbCommPort_->setCurrentIndex(ReselectAfterRefresh(selectedPortIndex_, items));
}

void MainWindow::cbCommPortChange(int index) {
  selectedPortIndex_ = index;
  // Indexes outside portList_ include the placeholder and the -1 Qt sends while the combo is being
  // cleared.
  if (index >= 0 && static_cast<uint32_t>(index) < portList_.count) {
    state_.portName = portList_.entries[index].name;
    state_.portText = portList_.entries[index].description;
  } else {
    // "No Comm Ports Found" is not a port.
    state_.portName.clear();
    state_.portText.clear();
  }
  // Start is only enabled here, never disabled. Choosing the placeholder clears the port, but
  // Start keeps the state it had.
  if (!state_.portName.empty()) btnStart_->setEnabled(true);
}

// Sets the port without discovery and enables Start directly.
void MainWindow::SetPortForTesting(const std::string& portName, const std::string& portText) {
  state_.portName = portName;
  state_.portText = portText;
  btnStart_->setEnabled(true);
}

void MainWindow::timerConstructorErrorsTimer() {
  timerConstructorErrors_->stop();
  // With no loader, status 0 is reported and logged.
  const int32_t status = loader_ ? loader_->status : 0;
  ReportToUser(ConstructorErrorMessage(status, state_.windowTitle), kLaunchErrorTitle,
               kReportError);
  LogConstructorError(log_.get(), status);
  // The flag lets closeEvent skip the quit confirmation for this close.
  closeApproved_ = true;
  close();
}

void MainWindow::tWebCheckTimer() {
  tWebCheck_->stop();
  // The start-up check asks to run silently; the menu item is what calls it otherwise.
  emit newerVersionCheckRequested(true);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The title-bar close and "Exit" pass the close guard; the Close button (idle
  // only) and the launch-error report close directly.
  const bool approved = closeApproved_ || ConfirmQuit();
  // The approval lasts for one close only, so a later title-bar close asks again.
  closeApproved_ = false;
  if (!approved) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void MainWindow::FormClose() {
  // When the window closes before its first show, no settings were read, and writing here would
  // overwrite the stored port and switches.
  if (!startupDone_) return;  // nothing was read, so nothing is written back
  QSettings settings(QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
  // The switches are stored as 0 or 1, which matches the read in FormShow, where anything other
  // than 0 counts as on.
  settings.setValue("FindAllComms", state_.findAllComms ? 1 : 0);
  settings.setValue("VerboseLog", state_.verboseLog ? 1 : 0);
  settings.setValue("CommPort", Q(state_.portName));
  settings.sync();
}

}  // namespace kivo::gui
