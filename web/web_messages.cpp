/*
 * Implements the message routines with Qt's standard widgets: a modal message box whose icon and
 * buttons come from the caller's codes, the desktop's URL handler for addresses, and a file-open
 * dialog that starts in the user's home folder.
 */
#include "web/web_messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "web/feedback_texts.h"

namespace kivo::web {

bool QtWebMessages::Show(QWidget* parent, const QString& text, const QString& title,
                         WebButtons buttons, int icon) {
  // Any icon code other than the three checked below keeps the warning icon.
  QMessageBox::Icon shown = QMessageBox::Warning;
  if (icon == kWebIconError) shown = QMessageBox::Critical;
  if (icon == kWebIconInformation) shown = QMessageBox::Information;
  if (icon == kWebIconQuestion) shown = QMessageBox::Question;
  const bool yesNo = buttons == WebButtons::kYesNo;
  QMessageBox box(shown, title, text, yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                  parent);
  const int answer = box.exec();
  // With only an OK button the result is true however the box was closed.
  return yesNo ? answer == QMessageBox::Yes : true;
}

bool QtWebMessages::OpenAddress(const QString& address) {
  return QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

QString QtWebMessages::ChooseSendFile(QWidget* parent) {
  return QFileDialog::getOpenFileName(parent, QString::fromLatin1(kChooseSendFileTitle),
                                      QDir::homePath());
}

}  // namespace kivo::web
