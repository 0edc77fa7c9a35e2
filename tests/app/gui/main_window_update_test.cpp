// A whole update driven from the Start button against the simulator program,
// kivobsl-sim, on a pseudo-terminal: the sensor runs newer firmware, so the window
// asks once, the test answers OK, and the run ends with the sensor updated.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/app/gui/window_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/json_text.h"

namespace kivo::gui::test {
namespace {

TEST_F(WindowTest, StartUpdatesTheSimulatedSensorEndToEnd) {
  const std::string stateFile = TempFile("sensor.json");
  const std::string runtime = TempFile("run");
  std::filesystem::create_directories(runtime);
  kivo::test::ChildProcess sim({KIVO_SIM_PATH, "--state-file", stateFile, "--sensor-version", "400",
                                "--updated-version", "107", "--address", "4", "--sn", "GUI-77", "--cal1", "2.5 0.75"},
                               {"XDG_RUNTIME_DIR=" + runtime}, false);
  ASSERT_TRUE(sim.Started());
  ASSERT_TRUE(sim.ReadUntil([](const std::string& out,
                               const std::string&) { return out.find('\n') != std::string::npos; },
                            5000));
  const std::string line = sim.Out().substr(0, sim.Out().find('\n'));

  auto window = Open();
  window->SetPortForTesting(line, "Simulated Pravik");
  dialogs.answers = {true};  // "Newer Firmware": load the older one anyway
  QSignalSpy finished(window.get(), &MainWindow::runFinished);
  QTest::mouseClick(Find<QPushButton>(*window, "btnStart"), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(120000));

  EXPECT_EQ(window->lastRunResult(), 1);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Newer Firmware"));
  const QString status = Find<QLabel>(*window, "statusText")->text();
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^Successfully updated firmware in \\d+ seconds\\.$"))
          .match(status)
          .hasMatch())
      << status.toStdString();
  EXPECT_EQ(Find<QProgressBar>(*window, "statusBar")->value(), 100);
  EXPECT_FALSE(std::filesystem::exists(DataFolder() + "/Brenta 22 Anemometer.settings.txt"));

  // The sensor itself: new firmware intact, its own settings back.
  sim.Stop(SIGTERM, 5000);
  const std::string text = kivo::test::ReadFile(stateFile);
  const std::optional<kivo::test::Json> state = kivo::test::ParseJson(text);
  ASSERT_TRUE(state.has_value()) << text;
  EXPECT_EQ(state->at("firmwareIntact"), true) << text;
  EXPECT_EQ(state->at("address"), "4") << text;
  EXPECT_EQ(state->at("sn"), "GUI-77") << text;
  EXPECT_EQ(state->at("calibration"), "2.5 0.75") << text;
  EXPECT_EQ(state->at("restarts"), 1) << text;
}

}  // namespace
}  // namespace kivo::gui::test
