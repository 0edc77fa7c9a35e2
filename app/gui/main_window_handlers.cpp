// Menu and button handlers: target sensor, firmware files, settings items, help,
// about, and the close guard.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/gui/dialog_provider.h"
#include "app/gui/main_window.h"
#include "app/loaded_image.h"
#include "app/startup.h"
#include "app/window_texts.h"
#include "loader/kivo_bsl_host.h"
#include "transport/kivo_log.h"
#include "web/qt_text.h"

namespace kivo::gui {
void MainWindow::SetTargetSensor(int32_t code) {
  // All sensor items are unchecked first, so a code with no menu index leaves none checked.
  for (QAction* item : sensorItems_) item->setChecked(false);
  const TargetSensorChoice choice = kivo::SetTargetSensor(state_, code);
  if (choice.menuIndex >= 0 && choice.menuIndex < sensorItems_.size()) {
    sensorItems_[choice.menuIndex]->setChecked(true);
  }
  // The version-check path is replaced only when the choice reports a change.
  if (choice.pathChanged) versionCheckPath_ = choice.versionCheckPath;
  userText1_->setText(Q(UserText1For(state_.targetName)));
}

bool MainWindow::ConfirmQuit() {
  // With the Qt provider WarnOk always returns true, so while a run is going the warning is shown
  // and quitting is refused.
  if (state_.updateRunning &&
      Dialogs().WarnOk(this, Q(QuitGuardMessage(state_.windowTitle, state_.targetName)),
                       QString::fromLatin1(kQuitGuardTitle))) {
    return false;
  }
  // Stops a running erase or upload at its next progress call.
  state_.continueUpdate = false;
  return true;
}

void MainWindow::ReportToUser(const std::string& text, const std::string& title, ReportKind kind) {
  // The text is shown to the user first and then written to the log.
  Report(text, title, kind);
  LogReport(log_.get(), text);
}

void MainWindow::btnCloseClick() {
  // The flag is set before close(), so the close that follows comes from the Close button.
  closeApproved_ = true;
  close();
}

void MainWindow::Exit1Click() {
  close();
}

void MainWindow::btnStartClick() {
  // Start, Close and the menu item are disabled before the timer starts, so the run begins from
  // the timer rather than inside the click.
  btnStart_->setEnabled(false);
  btnClose_->setEnabled(false);
  UpdateFirmware1_->setEnabled(false);
  timerStart_->start();
}

void MainWindow::UpdateFirmware1Click() {
  UpdateFirmware1_->setEnabled(false);
  timerStart_->start();
}

void MainWindow::OpenFirmwareFile1Click() {
  // Replacing the image while a run uploads it would pull it from under the engine.
  if (state_.updateRunning || !loader_) return;
  const QString path = Dialogs().OpenFirmwareFile(this, QDir::currentPath());
  if (path.isEmpty()) return;

  // encodeName gives the path in the local file-name encoding as a byte string for the loader.
  const int result = loader_->BSLLoadTIFile(QFile::encodeName(path).constData());
  // On a negative result the user sees the message plus the loader's problem text, and no captions
  // or buttons change.
  if (result < 0) {
    const std::string name = QFileInfo(path).fileName().toStdString();
    ReportToUser(OpenFileErrorMessage(result, name, state_.windowTitle) +
                     OpenFileProblem(result, loader_->loadProblem),
                 kFileErrorTitle, kReportError);
    return;
  }

  // On success the captions follow the new image, the information sound plays and Start and the
  // menu item become enabled.
  const LoadedImageCaptions captions = ApplyLoadedImage(state_, *loader_);
  userText2_->setText(QString::fromUtf8(captions.imageName));
  userText1_->setText(Q(captions.userText1));
  commLabel_->setText(Q(captions.commLabel));
  lblConnect_->setText(Q(captions.connectLabel));

  Dialogs().Beep(kInformationBeep);
  btnStart_->setEnabled(true);
  UpdateFirmware1_->setEnabled(true);
}

void MainWindow::DumpFirmwareImage1Click() {
  if (!loader_) return;
  const QString path = Dialogs().SaveFirmwareImage(this, QDir::currentPath());
  if (path.isEmpty()) return;
  const int result = loader_->BSLWriteTIFile(QFile::encodeName(path).constData());
  // A failed dump only warns; nothing else changes.
  if (result < 0) ReportToUser(DumpErrorMessage(result), kDumpErrorTitle, kReportWarning);
}

void MainWindow::VerboseErrorFile1Click() {
  state_.verboseLog = VerboseErrorFile1_->isChecked();
  // The log level is changed only when a log exists; the checked state is still recorded either
  // way.
  if (log_) log_->SetLevel(state_.verboseLog ? kLogVerbose : kLogError);
}

void MainWindow::ForceFindAllCommPorts1Click() {
  state_.findAllComms = ForceFindAllCommPorts1_->isChecked();
}

void MainWindow::PromptforSerialNumber1Click() {
  state_.replaceSerialNumber = PromptforSerialNumber1_->isChecked();
  // The serial-number label and edit box are shown or hidden together, and the edit box gets focus
  // when it appears.
  newSN_->setVisible(state_.replaceSerialNumber);
  newSNstr_->setVisible(state_.replaceSerialNumber);
  if (state_.replaceSerialNumber) newSNstr_->setFocus();
}

void MainWindow::DontEraseData1Click() {
  state_.dontEraseData = DontEraseData1_->isChecked();
}

void MainWindow::Help2Click() {
  ReportToUser(HelpText(state_.windowTitle, state_.targetName), kHelpTitle, kReportPlain);
}

void MainWindow::About1Click() {
  const std::string version = QCoreApplication::applicationVersion().toStdString();
  ReportToUser(AboutText(version), AboutTitle(state_.targetName), kReportInformation);
}

}  // namespace kivo::gui
