// The real dialogs: icon, buttons and title of the message boxes, and the answer
// the window gets back. A timer plays the user and presses a button.
#include "app/gui/dialog_provider.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace kivo::gui::test {
namespace {

struct SeenBox {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QString title;
  QString text;
  bool onTop = false;
};

// Waits for the next modal message box, notes what it shows and presses `press`.
void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton press) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &seen, press] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    timer->stop();
    timer->deleteLater();
    seen = {box->icon(), box->standardButtons(), box->windowTitle(), box->text(),
            box->windowFlags().testFlag(Qt::WindowStaysOnTopHint)};
    box->button(press)->click();
  });
  timer->start();
}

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
    EXPECT_EQ(seen.icon, c.icon) << c.kind;
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.title, QStringLiteral("Title"));
    EXPECT_EQ(seen.text, QStringLiteral("Line one.\nLine two."));
    EXPECT_TRUE(seen.onTop);
  }
}

TEST(QtDialogProviderTest, QuestionsAnswerOkOrCancel) {
  QtDialogProvider dialogs;
  SeenBox seen;
  AnswerNextBox(seen, QMessageBox::Cancel);
  EXPECT_FALSE(dialogs.AskOkCancel(nullptr, QStringLiteral("Go on?"), QStringLiteral("Q")));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);

  AnswerNextBox(seen, QMessageBox::Ok);
  EXPECT_TRUE(dialogs.AskOkCancel(nullptr, QStringLiteral("Go on?"), QStringLiteral("Q")));

  AnswerNextBox(seen, QMessageBox::Ok);
  EXPECT_TRUE(dialogs.WarnOk(nullptr, QStringLiteral("Wait."), QStringLiteral("W")));
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
}

}  // namespace
}  // namespace kivo::gui::test
