// The real dialogs: icon, buttons and title of the message boxes, and the answer
// the window gets back. A timer plays the user and presses a button.
#include "app/gui/dialog_provider.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "app/window_texts.h"

namespace kivo::gui::test {
namespace {

// Snapshot of one shown message box, filled in by the timer while the box is still open.
struct SeenBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QString title;
  QString text;
  bool onTop = false;
};

// Waits for the next modal message box, notes what it shows and presses `press`.
void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton press) {
  // The timer has to be armed before the call that opens the box, because that call blocks in the
  // modal loop until a button is pressed. The timer then fires from inside that loop. It is
  // heap-allocated so it outlives this function.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &seen, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No modal box is up yet, so the timer polls again on its next 10 ms tick.
    if (box == nullptr) return;
    // Stopping before the click means each call answers exactly one box; a later box needs its own
    // AnswerNextBox.
    timer->stop();
    timer->deleteLater();
    seen = {box->icon(), box->standardButtons(), box->windowTitle(), box->text(),
            box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
    box->button(press)->click();
  });
  timer->start();
}

// Each report kind is checked for its icon; every kind shows only an OK button and stays on top.
TEST(QtDialogProviderTest, ReportShowsTheKindsIconAndOneOkButton) {
  const struct {
    ReportKind kind;
    QMessageBox::Icon icon;
  } cases[] = {
      {kReportWarning, QMessageBox::Warning},
      {kReportError, QMessageBox::Critical},
      {kReportInformation, QMessageBox::Information},
      {kReportPlain, QMessageBox::NoIcon},
  };
  QtDialogProvider dialogs;
  for (const auto& c : cases) {
    SeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    dialogs.Report(nullptr, QStringLiteral("Line one.\nLine two."), QStringLiteral("Title"),
                   c.kind);
    // Streaming c.kind names the failing case in the test output.
    EXPECT_EQ(seen.icon, c.icon) << c.kind;
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.title, QStringLiteral("Title"));
    EXPECT_EQ(seen.text, QStringLiteral("Line one.\nLine two."));
    EXPECT_TRUE(seen.onTop);
  }
}

// Cancel must make AskOkCancel return false and OK must make it return true; WarnOk must offer OK
// alone.
TEST(QtDialogProviderTest, QuestionsAnswerOkOrCancel) {
  QtDialogProvider dialogs;
  SeenBox seen;
  AnswerNextBox(seen, QMessageBox::Cancel);
  EXPECT_FALSE(dialogs.AskOkCancel(nullptr, QStringLiteral("Go on?"), QStringLiteral("Q")));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);

  // seen is reused: each AnswerNextBox overwrites it with the next box's contents.
  AnswerNextBox(seen, QMessageBox::Ok);
  EXPECT_TRUE(dialogs.AskOkCancel(nullptr, QStringLiteral("Go on?"), QStringLiteral("Q")));

  AnswerNextBox(seen, QMessageBox::Ok);
  EXPECT_TRUE(dialogs.WarnOk(nullptr, QStringLiteral("Wait."), QStringLiteral("W")));
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

// The dialog may be a QMessageBox or another dialog with a QDialogButtonBox, so the lambda accepts
// either and looks up its OK button both ways.
TEST(QtDialogProviderTest, AReportTallerThanTheScreenScrollsAndKeepsItsOkButtonOnIt) {
  // The Help text is the tallest report the window shows.
  const QString text = QString::fromStdString(
      HelpText("Brenta 22 Anemometer Firmware Updater", "Brenta 22 Anemometer"));
  // availableGeometry leaves out panels and docks; both the dialog's height and the OK button must
  // fit inside it.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QRect shownAt;
  QRect okAt;
  QString shownText;
  QString shownTitle;
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    shownAt = dialog->frameGeometry();
    shownTitle = dialog->windowTitle();
    // The longest label is taken as the body text, so the check holds whatever other labels the
    // dialog carries.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->text().size() > shownText.size()) shownText = label->text();
    }
    QAbstractButton* ok = nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
      ok = box->button(QMessageBox::Ok);
    } else if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
      ok = buttons->button(QDialogButtonBox::Ok);
    }
    // Without an OK button, closing the dialog still lets Report return, and the ASSERT below then
    // fails instead of the test hanging.
    if (ok == nullptr) {
      dialog->close();
      return;
    }
    // Global coordinates let the button's rectangle be compared directly with the screen's.
    okAt = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
    ok->click();
  });
  timer->start();
  // Report blocks until the timer clicks OK, so the captured values are all set once it returns.
  QtDialogProvider().Report(nullptr, text, QStringLiteral("Help"), kReportPlain);

  EXPECT_EQ(shownTitle, QStringLiteral("Help"));
  EXPECT_EQ(shownText, text);
  EXPECT_LE(shownAt.height(), screen.height());
  ASSERT_FALSE(okAt.isNull()) << "no OK button";
  EXPECT_TRUE(screen.contains(okAt)) << okAt.y() << " " << okAt.height() << " on a screen "
                                     << screen.height() << " high";
}

}  // namespace
}  // namespace kivo::gui::test
