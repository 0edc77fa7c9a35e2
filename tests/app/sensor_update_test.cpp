// The update run as a front end sees it: where the progress bar stands at each
// status, along a whole run against a simulated Pravik and sensor.
#include "app/sensor_update.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/kivo_protocol.h"
#include "tests/support/sensor_line.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

// Records the bar position at every status and every bar move; answers OK.
class RecordingFrontEnd : public UpdateFrontEnd {
 public:
  struct Step {
    std::string status;
    int bar;
  };
  void ShowStatus(const std::string& text) override {
    status_ = text;
    statuses.push_back({text, bar_});
  }
  void SetStatusVisible(bool) override {}
  void SetProgress(int position) override {
    bar_ = position;
    bars.push_back({status_, position});
  }
  void SetConnectLabel(const std::string&) override {}
  void Pump() override {}
  void SetRunning(bool) override {}
  void Report(const std::string& text, const std::string& title, ReportKind) override {
    reports.push_back(title + ": " + text);
  }
  bool Ask(const std::string&, const std::string&) override { return true; }
  void Beep() override {}

  int BarAt(const std::string& status) const {
    for (const Step& s : statuses) {
      if (s.status == status) return s.bar;
    }
    return -1;
  }

  std::vector<Step> statuses, bars;
  std::vector<std::string> reports;

 private:
  std::string status_;
  int bar_ = 0;
};

TEST(SensorUpdateTest, ProgressBarFollowsTheRunFromZeroToOneHundred) {
  test::TempDir dir;
  sim::SimSensorConfig sensor;
  sensor.version = 105;
  sensor.updatedVersion = 107;
  test::SensorLine line(sensor);
  ASSERT_TRUE(line.Ok());

  UpdaterState state;
  PrepareStartupState(state, CommandLineSwitches{}, dir.Path());
  state.portName = line.Path();
  KivoLog log(state.errorsPath, kLogVerbose);
  Kivo_protocol connection(&log);
  KivoBSLHost loader(&log);
  InstrumentIdentity identity;
  RecordingFrontEnd ui;
  SensorUpdate update(state, &log, connection, loader, identity, ui);

  ASSERT_EQ(update.Run(), 1) << (ui.reports.empty() ? "" : ui.reports[0]);
  EXPECT_TRUE(ui.reports.empty());

  const std::string target = state.targetName;
  EXPECT_EQ(ui.BarAt("Connecting to " + target + "..."), 0);
  EXPECT_EQ(ui.BarAt("Checking Pravik battery power..."), 2);
  EXPECT_EQ(ui.BarAt("Saving settings for this digital sensor..."), 4);
  EXPECT_EQ(ui.BarAt("Starting the firmware loader..."), 6);
  EXPECT_EQ(ui.BarAt("Erasing firmware memory..."), 8);
  EXPECT_EQ(ui.BarAt("Uploading new firmware code..."), 21);
  EXPECT_EQ(ui.BarAt("Checking new firmware..."), 94);
  EXPECT_EQ(ui.BarAt("Restoring settings..."), 96);
  ASSERT_FALSE(ui.statuses.empty());
  EXPECT_EQ(ui.statuses.back().status.rfind("Successfully updated firmware in ", 0), 0u);

  // Every position the bar took, repeats folded: 0, 2, 4, 6, 8, one step per tenth
  // erase segment into the top of the bar, back to 21 for the upload, which adds
  // about 69, then 92, 94, 96, 98 and 100.
  std::vector<int> positions;
  for (const auto& step : ui.bars) {
    if (positions.empty() || positions.back() != step.bar) positions.push_back(step.bar);
  }
  std::vector<int> expected = {0, 2, 4, 6, 8};
  for (int p = 9; p <= 100; ++p) expected.push_back(p);
  for (int p = 21; p <= 90; ++p) expected.push_back(p);
  for (int p : {92, 94, 96, 98, 100}) expected.push_back(p);
  EXPECT_EQ(positions, expected);
  EXPECT_FALSE(test::FileExists(state.settingsPath));
}

}  // namespace
}  // namespace kivo
