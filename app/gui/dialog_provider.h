// Every modal question, message and file dialog of the main window goes through a
// DialogProvider, so tests can answer them and capture them without modal loops.
#pragma once

#include <QString>
#include <cstdint>

#include "app/update_frontend.h"

class QWidget;

namespace kivo::gui {

class DialogProvider {
 public:
  virtual ~DialogProvider() = default;

  // A modal message with the kind's icon (none for kReportPlain) and one OK button,
  // centred on `parent` and kept on top. Returns when the user pressed OK.
  virtual void Report(QWidget* parent, const QString& text, const QString& title,
                      ReportKind kind) = 0;
  // OK and Cancel, exclamation icon. True for OK.
  virtual bool AskOkCancel(QWidget* parent, const QString& text, const QString& title) = 0;
  // OK only, exclamation icon. True when the user answered OK (closing the box by
  // other means counts as OK too, as it does for a box with one button).
  virtual bool WarnOk(QWidget* parent, const QString& text, const QString& title) = 0;
  // The path chosen, or empty on Cancel.
  virtual QString OpenFirmwareFile(QWidget* parent, const QString& startFolder) = 0;
  virtual QString SaveFirmwareImage(QWidget* parent, const QString& startFolder) = 0;
  // One of the system's message sounds (0x10 error, 0x20, 0x30 warning, 0x40 information).
  virtual void Beep(uint32_t sound) = 0;
};

// The real dialogs: QMessageBox and QFileDialog.
class QtDialogProvider : public DialogProvider {
 public:
  void Report(QWidget* parent, const QString& text, const QString& title, ReportKind kind) override;
  bool AskOkCancel(QWidget* parent, const QString& text, const QString& title) override;
  bool WarnOk(QWidget* parent, const QString& text, const QString& title) override;
  QString OpenFirmwareFile(QWidget* parent, const QString& startFolder) override;
  QString SaveFirmwareImage(QWidget* parent, const QString& startFolder) override;
  void Beep(uint32_t sound) override;
};

}  // namespace kivo::gui
