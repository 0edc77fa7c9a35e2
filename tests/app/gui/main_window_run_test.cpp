// Start and the run as the window drives it: the timer that arms it, the event
// pump inside protocol waits, and the close guard during those waits.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <vector>

#include "tests/app/gui/window_fixture.h"
#include "transport/timing.h"

namespace kivo::gui::test {
namespace {

// No run is started here. Setting updateRunning by hand is enough to make PumpDelay act as a wait
// inside a run and to make a close meet the guard.
TEST_F(WindowTest, ProtocolWaitsDispatchEventsAndTheCloseGuard) {
  auto window = Open();
  window->state().updateRunning = true;
  bool timerRan = false;
  // The timers fire only if PumpDelay dispatches events. The 20 ms timer proves that it does, and
  // the 40 ms close lands well inside the 400 ms wait.
  QTimer::singleShot(20, window.get(), [&] { timerRan = true; });
  QTimer::singleShot(40, window.get(), [&] { window->close(); });
  const uint32_t start = MsClock();
  PumpDelay(400);
  // The wait still lasts its full 400 ms even though events were handled during it.
  EXPECT_GE(MsClock() - start, 400u);
  EXPECT_TRUE(timerRan);
  // The guard's dialog is the only dialog shown. The refused close leaves the window visible.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Don't Quit Now!"));
  EXPECT_TRUE(window->isVisible());
  // This is reset so that later closes of this window are not refused by the guard.
  window->state().updateRunning = false;
}

TEST_F(WindowTest, StartArmsARunThatReportsAndRestoresTheControls) {
  // Factory mode, so that the sensor items are shown.
  auto window = Open({"-factory"});
  // The path does not exist, so the connection must fail. The error report has to name the
  // description (checked below).
  window->SetPortForTesting("/nonexistent/ttyKIVO", "Nowhere port");
  auto* start = Find<QPushButton>(*window, "btnStart");
  auto* close = Find<QPushButton>(*window, "btnClose");
  QSignalSpy finished(window.get(), &MainWindow::runFinished);
  // The run's report comes while it still runs: the target cannot be changed then.
  std::vector<bool> sensorItemsEnabledBefore;
  for (QAction* item : window->sensorItems()) sensorItemsEnabledBefore.push_back(item->isEnabled());
  int sensorItemsEnabledDuringRun = -1;
  // The first report comes while the run is still going. The -1 check makes the count happen only
  // once, and a value of -1 at the end means no report ever arrived.
  dialogs.onReport = [&] {
    if (sensorItemsEnabledDuringRun >= 0) return;
    sensorItemsEnabledDuringRun = 0;
    for (QAction* item : window->sensorItems()) sensorItemsEnabledDuringRun += item->isEnabled();
  };
  // Right after the click the controls are already disabled, but runFinished has not fired,
  // because the run starts later from a timer.
  QTest::mouseClick(start, Qt::LeftButton);
  // The click only arms the run.
  EXPECT_FALSE(start->isEnabled());
  EXPECT_FALSE(close->isEnabled());
  EXPECT_FALSE(Action(*window, "UpdateFirmware1")->isEnabled());
  EXPECT_EQ(finished.count(), 0);

  // Opening the port fails, which ends the run with a negative result well within 20 s.
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(finished.at(0).at(0).toInt(), window->lastRunResult());
  EXPECT_LT(window->lastRunResult(), 0);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Connection Error"));
  EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Nowhere port")));

  EXPECT_TRUE(start->isEnabled());
  // After the run, Close becomes the default button instead of Start.
  EXPECT_FALSE(start->isDefault());
  EXPECT_TRUE(close->isEnabled());
  EXPECT_TRUE(close->isDefault());
  EXPECT_TRUE(Action(*window, "UpdateFirmware1")->isEnabled());
  EXPECT_TRUE(Find<QComboBox>(*window, "cbCommPort")->isEnabled());
  EXPECT_EQ(sensorItemsEnabledDuringRun, 0);
  std::vector<bool> sensorItemsEnabledAfter;
  for (QAction* item : window->sensorItems()) sensorItemsEnabledAfter.push_back(item->isEnabled());
  EXPECT_EQ(sensorItemsEnabledAfter, sensorItemsEnabledBefore);
  // In factory mode the first item is enabled, so matching the before state is not just two
  // all-disabled lists.
  EXPECT_TRUE(window->sensorItems().front()->isEnabled());
  EXPECT_FALSE(Find<QLabel>(*window, "statusText")->isVisible());
  EXPECT_EQ(Find<QProgressBar>(*window, "statusBar")->value(), 0);
  EXPECT_EQ(Find<QLabel>(*window, "lblConnect")->text(),
            QStringLiteral("Connect Brenta 22 Anemometer to computer comm port."));
  EXPECT_FALSE(window->state().updateRunning);
  // No busy cursor is left set after the run.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace kivo::gui::test
