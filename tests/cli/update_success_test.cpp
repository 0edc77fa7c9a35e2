// Complete updates through kivobsl-cli: the sensor ends with the new firmware, its
// own settings and the target's type.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

// The only run that writes all three calibrations back: a type 93 sensor updated
// with type 93 as the target. Its type character "]" is also the device's bridge
// command, here inside "?X9 ]!". Its settings all differ from the defaults an INFO
// erase leaves, so only a restore brings them back. Run on the tests' clock and once
// on real time through the programs as installed, whose fixed waits are the ones
// real sensors need.
class CliUpdateOnEachClock : public ::testing::TestWithParam<BenchPrograms> {};

TEST_P(CliUpdateOnEachClock, ReplacesFirmwareAndPutsEverySettingBack) {
  UpdateBench bench({"--sensor-type", "93", "--sensor-version", "105", "--updated-version", "107",
                     "--address", "3", "--sn", "A77", "--cal1", "9 8 7", "--cal2", "6 5", "--cal3",
                     "4.5"},
                    GetParam());
  ASSERT_FALSE(bench.Port().empty());

  const auto started = std::chrono::steady_clock::now();
  CliRun run = bench.Update({"--target", "93"});
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The programs as installed keep every wait a real sensor needs: the settle before
  // the loader check, the two pauses around it and the one before the firmware check
  // alone come to 3 s. On the tests' clock the whole run takes under a second.
  if (std::string_view(GetParam().cli) == kOnRealTime.cli) {
    EXPECT_GE(took, std::chrono::seconds(3)) << "the installed programs did not wait in real time";
  }
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), 1);
  EXPECT_EQ(run.Reports().size(), 0u) << run.out;
  EXPECT_EQ(run.Questions().size(), 0u) << run.out;
  // The result line is shown once, as the run's last status.
  EXPECT_EQ(UpdateBench::Occurrences(run.err, "Successfully updated firmware in"), 1) << run.err;
  // One number for the whole run, which never falls between steps (the erase fills
  // the window's bar once before the upload starts it again).
  std::vector<int> shown;
  const std::regex percent(R"(\[ *(\d+)%\])");
  for (auto it = std::sregex_iterator(run.err.begin(), run.err.end(), percent);
       it != std::sregex_iterator(); ++it) {
    shown.push_back(std::stoi((*it)[1]));
  }
  ASSERT_GT(shown.size(), 5u) << run.err;
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << run.err;
  EXPECT_EQ(shown.back(), 100) << run.err;

  Json sensor = bench.SensorState();
  EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>());
  EXPECT_EQ(sensor.at("version").get<int>(), 107);
  EXPECT_EQ(sensor.at("restarts").get<int>(), 1);
  EXPECT_EQ(sensor.at("loaderState").get<std::string>(), "not running");
  EXPECT_EQ(sensor.at("address").get<std::string>(), "3");
  EXPECT_EQ(sensor.at("sn").get<std::string>(), "A77");
  EXPECT_EQ(sensor.at("calibration").get<std::string>(), "9 8 7");
  EXPECT_EQ(sensor.at("calibration2").get<std::string>(), "6 5");
  EXPECT_EQ(sensor.at("calibrationXO").get<std::string>(), "4.5");
  EXPECT_EQ(sensor.at("type").get<int>(), 93);

  // The capture leaves the unfinished ones for the archive once the update is done;
  // the log keeps the start-up caption's name.
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  ASSERT_EQ(bench.ArchivedCaptures().size(), 1u);
  EXPECT_NE(ReadFile(bench.ArchivedCaptures().at(0)).find("calibrationXO=\"4.5\""), std::string::npos);
  EXPECT_TRUE(
      LogContains(bench.LogPath(), "SDISetSensorType successfully set sensor type to \"93\""));
  EXPECT_TRUE(LogContains(
      bench.LogPath(),
      "Finished updating device in " + std::to_string((*run.json).at("seconds").get<int>()) + " seconds"));
}

INSTANTIATE_TEST_SUITE_P(Clocks, CliUpdateOnEachClock, ::testing::Values(kOnTestClock, kOnRealTime),
                         [](const ::testing::TestParamInfo<BenchPrograms>& info) {
                           return info.index == 0 ? std::string("TestClock")
                                                  : std::string("RealTime");
                         });

// A sensor that refuses every write of a value takes the new firmware but not its settings:
// the run says which values did not come back, ends with its own exit status, and
// keeps the capture among the unfinished ones, for the next run to put back.
TEST(CliUpdate, RefusedRestoreIsReportedAndKeepsTheCapture) {
  UpdateBench bench({"--sensor-version", "105", "--updated-version", "107", "--address", "4",
                     "--sensor-fault", "refuse-writes"});
  ASSERT_FALSE(bench.Port().empty());

  CliRun run = bench.Update({});

  EXPECT_EQ(run.exitCode, 3) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), -150);
  EXPECT_EQ((*run.json).at("outcome").get<std::string>(), "settings not verified");
  ASSERT_EQ(run.Reports().size(), 2u) << run.out;
  EXPECT_EQ(run.Reports().at(0).at("text").get<std::string>(),
            kTheUpdater + " failed to set the sensor type for your " + kSensorName +
                ".\n\nThe sensor type will be auto-determined by the firmware.\n\n[Error -30]");
  EXPECT_EQ(run.Reports().at(1).at("title").get<std::string>(), "Settings Error");
  const std::string text = run.Reports().at(1).at("text").get<std::string>();
  EXPECT_NE(text.find("serial number, first calibration and second calibration"), std::string::npos)
      << text;
  std::vector<std::string> named;
  for (const Json& v : (*run.json).at("notRestored")) named.push_back(v.get<std::string>());
  // The address change is not among the refused writes: it came back.
  EXPECT_EQ(named,
            (std::vector<std::string>{"serial number", "first calibration", "second calibration"}));

  EXPECT_TRUE(bench.SensorState().at("firmwareIntact").get<bool>());
  ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);
  const std::string saved = ReadFile(bench.UnfinishedCaptures().at(0));
  EXPECT_NE(saved.find("00123"), std::string::npos) << saved;
  EXPECT_NE(saved.find("1.0 0.5 0.25"), std::string::npos) << saved;
  EXPECT_NE(text.find(bench.UnfinishedCaptures().at(0)), std::string::npos) << text;
}

}  // namespace
}  // namespace kivo::test
