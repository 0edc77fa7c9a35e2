#include "app/gui/dialog_provider.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kivo::gui {
namespace {

QMessageBox::Icon IconFor(ReportKind kind) {
  switch (kind) {
    case kReportWarning:
      return QMessageBox::Warning;
    case kReportError:
      return QMessageBox::Critical;
    case kReportInformation:
      return QMessageBox::Information;
    case kReportQuestionBeep:
      return QMessageBox::Question;
    default:
      return QMessageBox::NoIcon;
  }
}

int AskWithButtons(QWidget* parent, const QString& text, const QString& title,
                   QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
  return box.exec();
}

}  // namespace

void QtDialogProvider::Report(QWidget* parent, const QString& text, const QString& title,
                              ReportKind kind) {
  QMessageBox box(IconFor(kind), title, text, QMessageBox::Ok, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

bool QtDialogProvider::AskOkCancel(QWidget* parent, const QString& text, const QString& title) {
  return AskWithButtons(parent, text, title, QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

bool QtDialogProvider::WarnOk(QWidget* parent, const QString& text, const QString& title) {
  // With a single button, Escape and the title-bar close also answer OK.
  AskWithButtons(parent, text, title, QMessageBox::Ok);
  return true;
}

QString QtDialogProvider::OpenFirmwareFile(QWidget* parent, const QString& startFolder) {
  QFileDialog dialog(parent, QStringLiteral("Please select a firmware file"), startFolder,
                     QStringLiteral("Firmware File (*.txt);;Any File (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setSizeGripEnabled(true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString QtDialogProvider::SaveFirmwareImage(QWidget* parent, const QString& startFolder) {
  QFileDialog dialog(parent, QStringLiteral("Save Firmware Image"), startFolder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

void QtDialogProvider::Beep(uint32_t) {
  // The toolkit has a single system bell; the sound code only matters on systems
  // with themed message sounds.
  QApplication::beep();
}

}  // namespace kivo::gui
