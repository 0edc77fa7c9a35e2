// How the web services talk to the user: one routine for every message box
// (text, title, OK or Yes and No, icon), opening an address in the browser and
// choosing the file to attach. Tests answer them without modal loops.
#pragma once

#include <QString>

#include "web/version_verdict.h"

class QWidget;

namespace kivo::web {

enum class WebButtons { kOk, kYesNo };

// Icons: kWebIconError and the others of version_verdict.h.

class WebMessages {
 public:
  virtual ~WebMessages() = default;
  // Modal over `parent`. True for OK or Yes.
  virtual bool Show(QWidget* parent, const QString& text, const QString& title, WebButtons buttons,
                    int icon) = 0;
  // Opens the address in the user's web browser. False when that failed.
  virtual bool OpenAddress(const QString& address) = 0;
  // The extra file for a feedback post; empty when the user cancels.
  virtual QString ChooseSendFile(QWidget* parent) = 0;
};

// QMessageBox, QDesktopServices and QFileDialog.
class QtWebMessages : public WebMessages {
 public:
  bool Show(QWidget* parent, const QString& text, const QString& title, WebButtons buttons,
            int icon) override;
  bool OpenAddress(const QString& address) override;
  QString ChooseSendFile(QWidget* parent) override;
};

}  // namespace kivo::web
