/*
 * Implements the dialog provider on Qt: messages and questions through QMessageBox, file choice
 * through QFileDialog, and the bell through QApplication. Report measures the message box against
 * the available area of the parent's screen. When the box plus a frame allowance is taller than
 * that area, it builds a scrolling dialog with the same icon instead. AskOkCancel and WarnOk share
 * one helper that shows a warning-icon box and returns the button pressed. Both file methods
 * return the first selected path, or an empty string on cancel.
 */
#include "app/gui/dialog_provider.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/window_texts.h"

namespace kivo::gui {
namespace {

// Kinds not listed here, such as a plain report, get NoIcon, which both Report and the scrolling
// dialog treat as showing no icon.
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

// Every question gets the Warning icon whatever its buttons; exec returns the StandardButton
// pressed, so callers compare the result with QMessageBox::Ok.
int AskWithButtons(QWidget* parent, const QString& text, const QString& title,
                   QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
  return box.exec();
}

QRect AvailableScreenArea(QWidget* parent) {
  // Without a parent the primary screen is used, and with no screen at all an 800 by 600 area, so
  // Report's height test always has a size to compare against.
  QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// A report too tall for the screen (the Help text on a small laptop screen) shows
// its text in a scrolling area, so the OK button stays on the screen.
void ShowScrollingReport(QWidget* parent, const QString& text, const QString& title,
                         ReportKind kind, const QRect& area) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("ScrollingReport"));
  dialog.setWindowTitle(title);
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* label = new QLabel(text);
  // Plain text keeps characters such as "<" in the help text from being read as rich-text markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setContentsMargins(8, 8, 8, 8);
  auto* scroll = new QScrollArea;
  scroll->setWidget(label);
  // A resizable widget makes the label take the viewport's width, so long text grows downward and
  // scrolls instead of widening the dialog.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);

  auto* row = new QHBoxLayout;
  const QMessageBox::Icon icon = IconFor(kind);
  if (icon != QMessageBox::NoIcon) {
    auto* iconLabel = new QLabel;
    // Turns the message-box icon back into a style pixmap; the last branch can only be Question,
    // because NoIcon was excluded above.
    const QStyle::StandardPixmap pixmap =
        icon == QMessageBox::Warning       ? QStyle::SP_MessageBoxWarning
        : icon == QMessageBox::Critical    ? QStyle::SP_MessageBoxCritical
        : icon == QMessageBox::Information ? QStyle::SP_MessageBoxInformation
                                           : QStyle::SP_MessageBoxQuestion;
    // The style's message-box icon size keeps this icon the same size as in an ordinary
    // QMessageBox.
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    iconLabel->setPixmap(dialog.style()->standardIcon(pixmap).pixmap(size, size));
    row->addWidget(iconLabel, 0, Qt::AlignTop);
  }
  row->addWidget(scroll, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);

  const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
  // Example: a label hint 500 wide and a scroll bar 16 wide give 500 + 16 + 48 = 564; on an area
  // 1366 wide the cap is 1229, so 564 is used. Height is always 80% of the area, e.g. 768 gives
  // 614.
  const int width = std::min(label->sizeHint().width() + scrollBar + 48, area.width() * 9 / 10);
  const int height = area.height() * 8 / 10;
  dialog.resize(width, height);
  // Centres the dialog on the available screen area rather than on the parent.
  dialog.move(area.center() - QPoint(width / 2, height / 2));
  dialog.exec();
}

}  // namespace

void QtDialogProvider::Report(QWidget* parent, const QString& text, const QString& title,
                              ReportKind kind) {
  QMessageBox box(IconFor(kind), title, text, QMessageBox::Ok, parent);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  const QRect area = AvailableScreenArea(parent);
  // Room for the title bar and frame, which the box's own size does not include.
  const int frame = 48;
  // Example: with an area 740 high, a box hint of 710 gives 710 + 48 = 758 > 740, so the scrolling
  // dialog is shown instead of the box.
  if (box.sizeHint().height() + frame > area.height()) {
    ShowScrollingReport(parent, text, title, kind, area);
    return;
  }
  box.exec();
}

bool QtDialogProvider::AskOkCancel(QWidget* parent, const QString& text, const QString& title) {
  return AskWithButtons(parent, text, title, QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

bool QtDialogProvider::WarnOk(QWidget* parent, const QString& text, const QString& title) {
  // With a single button, Escape and the title-bar close also answer OK.
  AskWithButtons(parent, text, title, QMessageBox::Ok);
  // The pressed button is not checked, so this always returns true, matching the one-button rule
  // in the comment above.
  return true;
}

QString QtDialogProvider::OpenFirmwareFile(QWidget* parent, const QString& startFolder) {
  // Builds "name (pattern);;name (pattern)" with the firmware filter first, which is the filter
  // QFileDialog selects when it opens.
  const QString filters =
      QStringLiteral("%1 (%2);;%3 (%4)")
          .arg(QString::fromLatin1(kFirmwareFilesFilter),
               QString::fromLatin1(kFirmwareFilesPattern), QString::fromLatin1(kAnyFileFilter),
               QString::fromLatin1(kAnyFilePattern));
  QFileDialog dialog(parent, QString::fromLatin1(kOpenFirmwareTitle), startFolder, filters);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // ExistingFile lets the dialog accept only a file that already exists.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QString::fromLatin1(kFirmwareDefaultSuffix));
  dialog.setSizeGripEnabled(true);
  // The list is checked before first(), which needs a non-empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

QString QtDialogProvider::SaveFirmwareImage(QWidget* parent, const QString& startFolder) {
  // The save dialog has no filter; the default suffix is still added to a name typed without one.
  QFileDialog dialog(parent, QString::fromLatin1(kSaveImageTitle), startFolder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QString::fromLatin1(kFirmwareDefaultSuffix));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

// The sound code is ignored; every code gives the same bell.
void QtDialogProvider::Beep(uint32_t) {
  // The toolkit has a single system bell; the sound code only matters on systems
  // with themed message sounds.
  QApplication::beep();
}

}  // namespace kivo::gui
