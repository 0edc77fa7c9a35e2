// Updates that break off in the middle of the upload, when the sensor's settings
// have been erased and live only in the settings file: the file survives every
// later failure, and the run that completes restores the settings from it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"
#include "transport/serial_port.h"

namespace kivo::test {
namespace {

// Settings unlike the defaults an INFO erase leaves behind.
std::vector<std::string> SensorWithOwnSettings(std::vector<std::string> more) {
  std::vector<std::string> args = {"--sensor-version", "105", "--updated-version", "107"};
  args.insert(args.end(), {"--address", "3", "--sn", "A77", "--cal1", "9 8 7", "--cal2", "6 5"});
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void ExpectOriginalSettingsAndNewFirmware(const Json& sensor) {
  EXPECT_EQ(sensor["address"].text, "3");
  EXPECT_EQ(sensor["sn"].text, "A77");
  EXPECT_EQ(sensor["calibration"].text, "9 8 7");
  EXPECT_EQ(sensor["calibration2"].text, "6 5");
  EXPECT_EQ(sensor["type"].Int(), 92);
  EXPECT_TRUE(sensor["firmwareIntact"].boolean);
  EXPECT_EQ(sensor["version"].Int(), 107);
  EXPECT_EQ(sensor["loaderState"].text, "not running");
}

// Between the erase and the end of the upload: no settings, no firmware, and the
// loader still in command mode.
void ExpectStoppedInUpload(const Json& sensor) {
  EXPECT_TRUE(sensor["settingsErased"].boolean);
  EXPECT_FALSE(sensor["firmwareIntact"].boolean);
  EXPECT_EQ(sensor["restarts"].Int(), 0);
  EXPECT_EQ(sensor["loaderState"].text, "command mode");
}

std::vector<std::string> DataFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first "Uploading" status comes before any block is sent; the next ones
// follow the blocks' progress.
const std::string kUploading = "Uploading new firmware code...";
const std::string kCapturing = "Saving settings for this digital sensor...";

// Ctrl-C in the middle of the upload, then a kill in the middle of the next run's
// upload, and only the third run completes. The sensor's settings reach it through
// the file the first run wrote.
TEST(CliUpdateRecovery, TwiceInterruptedUploadEndsWithOriginalSettings) {
  // The slowed blocks leave the upload time to be interrupted in.
  UpdateBench bench(SensorWithOwnSettings({"--loader-delay", "10:W"}));
  ASSERT_FALSE(bench.Port().empty());

  // Ctrl-C stops the upload like a closed window: reported, and the device is
  // sent back to its prompt.
  CliRun first = bench.Update({}, {}, {.text = kUploading, .count = 2, .signal = SIGINT});
  EXPECT_EQ(first.exitCode, 1) << first.err;
  ASSERT_TRUE(first.json) << first.out;
  EXPECT_EQ(first.Result(), -40);
  ASSERT_EQ(first.Reports().items.size(), 1u) << first.out;
  EXPECT_EQ(first.Reports()[0]["title"].text, "Firmware Upload Error");
  EXPECT_EQ(first.Reports()[0]["text"].text,
            kTheUpdater + " encountered an error working with your " + kSensorName +
                ".\n\nPlease try again.\n\n[Error -40]");
  ExpectStoppedInUpload(bench.SensorState());
  ASSERT_TRUE(FileExists(bench.SettingsPath()));
  const std::string saved = ReadFile(bench.SettingsPath());

  // The next run finds the loader active, skips the capture and uploads again;
  // killed, it leaves the file as it found it.
  CliRun second = bench.Update({}, {}, {.text = kUploading, .count = 2, .signal = SIGKILL});
  EXPECT_EQ(second.exitCode, -1);
  EXPECT_EQ(second.err.find(kCapturing), std::string::npos) << second.err;
  ExpectStoppedInUpload(bench.SensorState());
  EXPECT_EQ(ReadFile(bench.SettingsPath()), saved);
  EXPECT_EQ(DataFiles(bench.DataDir()), (std::vector<std::string>{kUpdaterTitle + ".errors.txt",
                                                                  kSensorName + ".settings.txt"}));

  // A killed updater could not send the device back to its prompt: it still
  // bridges to the loader, which answers the next connection in its place. The
  // next run notices, sends "`" itself and connects again.
  CliRun third = bench.Update({});
  EXPECT_EQ(third.exitCode, 0) << third.err;
  ASSERT_TRUE(third.json) << third.out;
  EXPECT_EQ(third.Result(), 1);
  EXPECT_EQ(third.Reports().items.size(), 0u) << third.out;
  EXPECT_EQ(third.Questions().items.size(), 0u) << third.out;
  // Without the capture and the loader start the bar reaches the erase at 6, not 8.
  EXPECT_EQ(third.err.find(kCapturing), std::string::npos) << third.err;
  EXPECT_NE(third.err.find("[  6%] Erasing firmware memory..."), std::string::npos) << third.err;
  ExpectOriginalSettingsAndNewFirmware(bench.SensorState());
  EXPECT_FALSE(FileExists(bench.SettingsPath()));
}

// The loader stops answering some 70 blocks into the upload (after about 1030
// commands for the attach and the erase): every retry of the block's address goes
// unanswered and the run fails. The user then cycles the sensor's power: with its
// firmware half written it comes up in its loader, waiting for a connection, and
// cannot answer for its settings. A plain run stops there without touching the
// file; with --rep and both questions answered OK the run attaches to the loader,
// uploads, and restores from the file.
TEST(CliUpdateRecovery, LoaderSilentInUploadThenPowerCycledRecoversWithRep) {
  UpdateBench bench(SensorWithOwnSettings({"--loader-silent-after", "1100"}));
  ASSERT_FALSE(bench.Port().empty());

  CliRun failed = bench.Update({});
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  ASSERT_TRUE(failed.json) << failed.out;
  EXPECT_EQ(failed.Result(), -21);
  ASSERT_EQ(failed.Reports().items.size(), 1u) << failed.out;
  EXPECT_EQ(failed.Reports()[0]["title"].text, "Firmware Upload Error");
  EXPECT_EQ(failed.Reports()[0]["text"].text,
            kTheUpdater + " encountered an error working with your " + kSensorName +
                ".\n\nPlease try again.\n\n[Error -21]");
  ExpectStoppedInUpload(bench.SensorState());
  ASSERT_TRUE(FileExists(bench.SettingsPath()));
  const std::string saved = ReadFile(bench.SettingsPath());

  bench.SignalSimulator(SIGHUP);
  EXPECT_TRUE(bench.SensorStateBecomes(
      [](const Json& sensor) { return sensor["loaderState"].text == "waiting for a connection"; }));

  CliRun refused = bench.Update({});
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  ASSERT_TRUE(refused.json) << refused.out;
  ASSERT_EQ(refused.Reports().items.size(), 1u) << refused.out;
  EXPECT_EQ(refused.Reports()[0]["title"].text, "Settings Error");
  EXPECT_EQ(ReadFile(bench.SettingsPath()), saved);
  EXPECT_EQ(DataFiles(bench.DataDir()), (std::vector<std::string>{kUpdaterTitle + ".errors.txt",
                                                                  kSensorName + ".settings.txt"}));

  CliRun recovered = bench.Update({"--rep", "--yes"});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
  ASSERT_TRUE(recovered.json) << recovered.out;
  EXPECT_EQ(recovered.Result(), 1);
  EXPECT_EQ(recovered.Reports().items.size(), 0u) << recovered.out;
  ASSERT_EQ(recovered.Questions().items.size(), 2u) << recovered.out;
  EXPECT_EQ(recovered.Questions()[0]["title"].text, "Settings Retrieve Error");
  EXPECT_EQ(recovered.Questions()[1]["title"].text, "Wrong Sensor Type");
  EXPECT_NE(recovered.Questions()[1]["text"].text.find("\"Unknown Sensor (type 0)\""),
            std::string::npos);
  EXPECT_EQ(recovered.Questions()[1]["answer"].text, "ok");
  ExpectOriginalSettingsAndNewFirmware(bench.SensorState());
  EXPECT_FALSE(FileExists(bench.SettingsPath()));
}

}  // namespace
}  // namespace kivo::test
