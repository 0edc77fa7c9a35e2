// What the core asks of the Qt window: texts, states, dialogs, timers and the
// values kept in QSettings.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/gui/dialog_provider.h"
#include "app/gui/event_pump.h"
#include "app/gui/main_window.h"
#include "app/gui/port_combo_box.h"
#include "web/qt_settings_values.h"
#include "web/qt_text.h"

namespace kivo::gui {

// Carries out what the core asks of the Qt window, one call at a time. It covers captions and
// label texts, the shown and enabled states of parts chosen by WindowPart or by menu index, the
// progress bar, the busy cursor, the port list and timers. It also covers dialogs, through
// Dialogs(), and values kept in QSettings under the same organisation and application names the
// start-up code uses. Most methods forward straight to a widget or to the dialog provider; the
// Request and RunFinished methods only emit signals for whoever is connected to them. SetCaption
// just sets the window title.
void MainWindow::SetCaption(const std::string& text) {
  setWindowTitle(Q(text));
}

void MainWindow::SetText(WindowPart which, const std::string& text) {
  // A part that is not a QLabel is silently ignored, since the qobject_cast yields null.
  if (auto* label = qobject_cast<QLabel*>(Part(which))) label->setText(Q(text));
}

void MainWindow::SetShown(WindowPart which, bool shown) {
  Part(which)->setVisible(shown);
}

void MainWindow::SetEnabled(WindowPart which, bool enabled) {
  Part(which)->setEnabled(enabled);
}

void MainWindow::SetDefaultButton(WindowPart which) {
  // Only Start and Close are looped over. Each is made default only if it is the part asked for,
  // so asking for any other part leaves neither as default. Both parts must be QPushButtons for
  // the static_cast to hold.
  for (WindowPart part : {WindowPart::kStart, WindowPart::kClose}) {
    static_cast<QPushButton*>(Part(part))->setDefault(part == which);
  }
}

void MainWindow::FocusNewSerialNumber() {
  newSerial_->setFocus();
}

void MainWindow::ClearNewSerialNumber() {
  newSerial_->clear();
}

void MainWindow::SetProgress(int position) {
  progress_->setValue(position);
}

// Qt keeps override cursors on a stack, so each busy call must be matched by one call with busy
// false.
void MainWindow::SetBusyCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void MainWindow::SetMenuShown(int item, bool shown) {
  menuItems_.at(item)->setVisible(shown);
}

void MainWindow::SetMenuEnabled(int item, bool enabled) {
  menuItems_.at(item)->setEnabled(enabled);
}

void MainWindow::SetMenuChecked(int item, bool checked) {
  menuItems_.at(item)->setChecked(checked);
}

void MainWindow::SetMenuCaption(int item, const std::string& caption) {
  menuItems_.at(item)->setText(Q(caption));
}

void MainWindow::SetPortItems(const std::vector<std::string>& items) {
  portList_->clear();
  for (const std::string& item : items) portList_->addItem(Q(item));
}

void MainWindow::SetPortSelection(int index) {
  portList_->setCurrentIndex(index);
}

void MainWindow::StartTimer(WindowTimer timer, uint32_t ms) {
  // The timer is restarted with the interval given in milliseconds.
  timers_.at(timer)->start(static_cast<int>(ms));
}

void MainWindow::CloseWindow() {
  close();
}

void MainWindow::Pump() {
  repaint();
  QCoreApplication::processEvents();
}

void MainWindow::InstallEventPump() {
  gui::InstallEventPump();
  // The flag records that the process-wide event pump was installed through this window.
  pumpInstalled_ = true;
}

void MainWindow::Report(const std::string& text, const std::string& title, ReportKind kind) {
  Dialogs().Report(this, Q(text), Q(title), kind);
}

bool MainWindow::AskOkCancel(const std::string& text, const std::string& title) {
  return Dialogs().AskOkCancel(this, Q(text), Q(title));
}

bool MainWindow::WarnOk(const std::string& text, const std::string& title) {
  return Dialogs().WarnOk(this, Q(text), Q(title));
}

std::string MainWindow::OpenFirmwareFile(const std::string& startFolder) {
  // The chosen name is turned into the local file-system encoding before being handed to the core
  // as a std::string.
  return QFile::encodeName(Dialogs().OpenFirmwareFile(this, Q(startFolder))).toStdString();
}

std::string MainWindow::SaveFirmwareImage(const std::string& startFolder) {
  return QFile::encodeName(Dialogs().SaveFirmwareImage(this, Q(startFolder))).toStdString();
}

void MainWindow::Beep(uint32_t sound) {
  Dialogs().Beep(sound);
}

std::optional<StoredValue> MainWindow::ReadStoredValue(const std::string& name) {
  // A fresh settings reader is made for each call, with the same organisation and application
  // names as the start-up code.
  return QtSettingsValues(kSettingsOrganization, kSettingsApplication).Read(name);
}

void MainWindow::WriteStoredValues(const std::vector<NamedStoredValue>& values) {
  QtSettingsValues(kSettingsOrganization, kSettingsApplication).Write(values);
}

std::string MainWindow::ProgramVersion() {
  return QCoreApplication::applicationVersion().toStdString();
}

void MainWindow::RequestFeedback() {
  emit feedbackRequested();
}

void MainWindow::RequestNewerVersionCheck(bool silent) {
  emit newerVersionCheckRequested(silent);
}

void MainWindow::RunFinished(int result) {
  emit runFinished(result);
}

}  // namespace kivo::gui
