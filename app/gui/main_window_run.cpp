// The window as the update run's front end, and the timer that starts a run.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/gui/dialog_provider.h"
#include "app/gui/main_window.h"
#include "app/gui/port_combo_box.h"
#include "app/sensor_update.h"
#include "app/window_texts.h"
#include "web/qt_text.h"

namespace kivo::gui {
void MainWindow::timerStartTimer() {
  timerStart_->stop();
  // Start and "Update Firmware" are disabled during a run, but a tick that slipped
  // in must never nest a second run inside the first one's waits.
  if (state_.updateRunning || !loader_ || !connection_) return;
  int result = 0;
  {
    SensorUpdate update(state_, log_.get(), *connection_, *loader_, identity_, *this);
    result = update.Run();
  }
  lastRunResult_ = result;
  emit runFinished(result);
}

void MainWindow::ShowStatus(const std::string& text) {
  statusText_->setText(Q(text));
  Pump();
}

void MainWindow::SetStatusVisible(bool visible) {
  statusText_->setVisible(visible);
}

void MainWindow::SetProgress(int position) {
  statusBar_->setValue(position < 0 ? 0 : (position > 100 ? 100 : position));
}

void MainWindow::SetConnectLabel(const std::string& text) {
  lblConnect_->setText(Q(text));
}

void MainWindow::Pump() {
  repaint();
  QCoreApplication::processEvents();
}

void MainWindow::SetRunning(bool running) {
  if (running) {
    cbCommPort_->setEnabled(false);
    // Whichever way the run was armed, no second one can be armed while it goes on.
    btnStart_->setEnabled(false);
    btnClose_->setEnabled(false);
    UpdateFirmware1_->setEnabled(false);
    // The target's type is written back at the end of the run: it cannot change midway.
    for (QAction* item : sensorItems_) item->setEnabled(false);
    if (!busyCursor_) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      busyCursor_ = true;
    }
    return;
  }
  btnStart_->setEnabled(true);
  btnStart_->setDefault(false);
  btnClose_->setEnabled(true);
  btnClose_->setDefault(true);
  UpdateFirmware1_->setEnabled(true);
  for (QAction* item : sensorItems_) item->setEnabled(true);
  PromptforSerialNumber1_->setChecked(false);
  newSNstr_->setVisible(false);
  newSN_->setVisible(false);
  newSNstr_->clear();
  cbCommPort_->setEnabled(true);
  if (busyCursor_) {
    QApplication::restoreOverrideCursor();
    busyCursor_ = false;
  }
}

void MainWindow::Report(const std::string& text, const std::string& title, ReportKind kind) {
  // The run writes the text to the error file itself; ReportToUser adds that copy.
  Dialogs().Beep(ReportBeepSound(kind));
  Dialogs().Report(this, Q(text), Q(title), kind);
}

bool MainWindow::Ask(const std::string& text, const std::string& title) {
  return Dialogs().AskOkCancel(this, Q(text), Q(title));
}

void MainWindow::Beep() {
  Dialogs().Beep(kInformationBeep);
}

}  // namespace kivo::gui
