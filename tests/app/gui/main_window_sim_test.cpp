// The close guard against a run on a simulated Pravik and sensor: a close answered
// OK leaves the upload going; a close let through stops it at the next progress call.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "tests/app/gui/window_fixture.h"
#include "tests/support/sensor_line.h"

namespace kivo::gui::test {
namespace {

TEST_F(WindowTest, CloseLetThroughDuringTheUploadStopsIt) {
  sim::SimSensorConfig sensor;
  sensor.version = 104;
  sensor.updatedVersion = 107;
  kivo::test::SensorLine line(sensor);
  ASSERT_TRUE(line.Ok());

  auto window = Open();
  window->SetPortForTesting(line.Path(), "Simulated Pravik");
  auto* bar = Find<QProgressBar>(*window, "statusBar");
  auto* status = Find<QLabel>(*window, "statusText");

  // The user tries to close twice while the firmware goes up: the first time they
  // keep the run going, the second time they insist.
  std::vector<int> closedAt;
  dialogs.answers = {true, false};
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    const int threshold = closedAt.empty() ? 30 : 50;
    if (status->text() == QStringLiteral("Uploading new firmware code...") &&
        bar->value() >= threshold && window->isVisible()) {
      closedAt.push_back(bar->value());
      window->close();
    }
  });
  watcher.start();

  QSignalSpy finished(window.get(), &MainWindow::runFinished);
  QTest::mouseClick(Find<QPushButton>(*window, "btnStart"), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(120000));
  watcher.stop();

  ASSERT_EQ(closedAt.size(), 2u);
  EXPECT_GT(closedAt[1], closedAt[0]);  // the upload went on after the first close
  EXPECT_EQ(window->lastRunResult(), -40);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->state().continueUpdate);

  std::vector<QString> titles;
  for (const ShownMessage& m : dialogs.shown) titles.push_back(m.title);
  ASSERT_GE(titles.size(), 3u);
  // "Newer Firmware" and the like may come first; the guard twice, then the failure.
  EXPECT_EQ(titles[titles.size() - 3], QStringLiteral("Don't Quit Now!"));
  EXPECT_EQ(titles[titles.size() - 2], QStringLiteral("Don't Quit Now!"));
  // Stopped mid-upload: the user learns the update was cancelled and what comes next.
  EXPECT_EQ(titles.back(), QStringLiteral("Update Cancelled"));
  EXPECT_TRUE(dialogs.shown.back().text.contains(QStringLiteral("Run the updater again")));
}

}  // namespace
}  // namespace kivo::gui::test
