// Complete updates through kivobsl-cli: the sensor ends with the new firmware, its
// own settings and the target's type.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

// The only run that writes all three calibrations back: a type 93 sensor updated
// with type 93 as the target. Its type character "]" is also the device's bridge
// command, here inside "?X9 ]!". Its settings all differ from the defaults an INFO
// erase leaves, so only a restore brings them back.
TEST(CliUpdate, ReplacesFirmwareAndPutsEverySettingBack) {
  UpdateBench bench({"--sensor-type", "93", "--sensor-version", "105", "--updated-version", "107",
                     "--address", "3", "--sn", "A77", "--cal1", "9 8 7", "--cal2", "6 5", "--cal3",
                     "4.5"});
  ASSERT_FALSE(bench.Port().empty());

  CliRun run = bench.Update({"--target", "93"});

  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), 1);
  EXPECT_EQ(run.Reports().items.size(), 0u) << run.out;
  EXPECT_EQ(run.Questions().items.size(), 0u) << run.out;

  Json sensor = bench.SensorState();
  EXPECT_TRUE(sensor["firmwareIntact"].boolean);
  EXPECT_EQ(sensor["version"].Int(), 107);
  EXPECT_EQ(sensor["restarts"].Int(), 1);
  EXPECT_EQ(sensor["loaderState"].text, "not running");
  EXPECT_EQ(sensor["address"].text, "3");
  EXPECT_EQ(sensor["sn"].text, "A77");
  EXPECT_EQ(sensor["calibration"].text, "9 8 7");
  EXPECT_EQ(sensor["calibration2"].text, "6 5");
  EXPECT_EQ(sensor["calibrationXO"].text, "4.5");
  EXPECT_EQ(sensor["type"].Int(), 93);

  // The settings file is named after the target and goes once the update is done;
  // the log keeps the start-up caption's name.
  EXPECT_FALSE(FileExists(bench.SettingsPath("Brenta 41 Sensor Suite")));
  EXPECT_TRUE(
      LogContains(bench.LogPath(), "SDISetSensorType successfully set sensor type to \"93\""));
  EXPECT_TRUE(LogContains(
      bench.LogPath(),
      "Finished updating device in " + std::to_string((*run.json)["seconds"].Int()) + " seconds"));
}

// A sensor that refuses every write takes the new firmware but not its settings:
// the run still succeeds, says so twice, and keeps the settings file, which is now
// the only copy of the serial number and calibrations.
TEST(CliUpdate, RefusedRestoreIsReportedAndKeepsTheSettingsFile) {
  UpdateBench bench({"--sensor-version", "105", "--sensor-fault", "refuse-writes"});
  ASSERT_FALSE(bench.Port().empty());

  CliRun run = bench.Update({});

  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), 1);
  ASSERT_EQ(run.Reports().items.size(), 2u) << run.out;
  EXPECT_EQ(run.Reports()[0]["title"].text, "Settings Error");
  EXPECT_EQ(run.Reports()[0]["text"].text,
            kTheUpdater + " failed to restore the calibration and address\nfor your " +
                kSensorName +
                ".\n\nPlease calibrate this sensor and check the address.\n\n[Error -34]");
  EXPECT_EQ(run.Reports()[1]["title"].text, "Settings Error");
  EXPECT_EQ(run.Reports()[1]["text"].text,
            kTheUpdater + " failed to set the sensor type for your " + kSensorName +
                ".\n\nThe sensor type will be auto-determined by the firmware.\n\n[Error -30]");

  EXPECT_TRUE(bench.SensorState()["firmwareIntact"].boolean);
  ASSERT_TRUE(FileExists(bench.SettingsPath()));
  const std::string saved = ReadFile(bench.SettingsPath());
  EXPECT_NE(saved.find("00123"), std::string::npos) << saved;
  EXPECT_NE(saved.find("1.0 0.5 0.25"), std::string::npos) << saved;
}

}  // namespace
}  // namespace kivo::test
