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

// The first "Uploading" status comes before any block is sent; the next ones
// follow the blocks' progress.
const std::string kUploading = "Uploading new firmware code...";
const std::string kCapturing = "Saving settings for this digital sensor...";

// Ctrl-C in the middle of the upload, then a kill in the middle of the next run's
// upload, and only the third run completes. The sensor's settings reach it through
// the capture the first run saved.
TEST(CliUpdateRecovery, TwiceInterruptedUploadEndsWithOriginalSettings) {
  // The slowed blocks leave the upload time to be interrupted in.
  UpdateBench bench(SensorWithOwnSettings({"--loader-delay", "10:W"}));
  ASSERT_FALSE(bench.Port().empty());

  // Ctrl-C stops the upload like a closed window: reported as cancelled, and the
  // device is sent back to its prompt.
  CliRun first = bench.Update({}, {}, {.text = kUploading, .count = 2, .signal = SIGINT});
  EXPECT_EQ(first.exitCode, 4) << first.err;
  ASSERT_TRUE(first.json) << first.out;
  EXPECT_EQ(first.Result(), -40);
  EXPECT_EQ((*first.json)["outcome"].text, "cancelled");
  ASSERT_EQ(first.Reports().items.size(), 1u) << first.out;
  EXPECT_EQ(first.Reports()[0]["title"].text, "Update Cancelled");
  EXPECT_EQ(first.Reports()[0]["text"].text.rfind(
                "The update of your " + kSensorName + " was cancelled.\n\nThe sensor has no", 0),
            0u)
      << first.Reports()[0]["text"].text;
  ExpectStoppedInUpload(bench.SensorState());
  ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);
  const std::string capture = bench.UnfinishedCaptures()[0];
  EXPECT_EQ((*first.json)["settingsFile"].text, capture);
  const std::string saved = ReadFile(capture);
  EXPECT_NE(saved.find("sn=\"A77\""), std::string::npos) << saved;

  // The next run finds the loader active, skips the capture and uploads again;
  // killed, it leaves the capture as it found it.
  CliRun second = bench.Update({}, {}, {.text = kUploading, .count = 2, .signal = SIGKILL});
  EXPECT_EQ(second.exitCode, -1);
  EXPECT_EQ(second.err.find(kCapturing), std::string::npos) << second.err;
  ExpectStoppedInUpload(bench.SensorState());
  EXPECT_EQ(bench.UnfinishedCaptures(), std::vector<std::string>{capture});
  EXPECT_EQ(ReadFile(capture), saved);

  // A killed updater could not send the device back to its prompt: it still
  // bridges to the loader, which answers the next connection in its place. The
  // next run notices, brings the device back itself and connects again.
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
  // The capture served and went to the archive, whole.
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  ASSERT_EQ(bench.ArchivedCaptures().size(), 1u);
  EXPECT_EQ(ReadFile(bench.ArchivedCaptures()[0]), saved);
}

// The loader stops answering some 70 blocks into the upload (after about 1030
// commands for the attach and the erase): every retry of the block's address goes
// unanswered and the run fails. The user then cycles the sensor's power: with its
// firmware half written it comes up in its loader, waiting for a connection, and
// cannot answer for its settings. A plain run attaches to the waiting loader,
// uploads, and restores from the capture the failed run saved: no service mode.
TEST(CliUpdateRecovery, LoaderSilentInUploadThenPowerCycledRecoversWithAPlainRun) {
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
  ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);

  bench.SignalSimulator(SIGHUP);
  EXPECT_TRUE(bench.SensorStateBecomes(
      [](const Json& sensor) { return sensor["loaderState"].text == "waiting for a connection"; }));

  CliRun recovered = bench.Update({});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
  ASSERT_TRUE(recovered.json) << recovered.out;
  EXPECT_EQ(recovered.Result(), 1);
  EXPECT_EQ(recovered.Reports().items.size(), 0u) << recovered.out;
  EXPECT_EQ(recovered.Questions().items.size(), 0u) << recovered.out;
  ExpectOriginalSettingsAndNewFirmware(bench.SensorState());
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  EXPECT_EQ(bench.ArchivedCaptures().size(), 1u);
}

// A loader left running with no saved capture anywhere (settings files of another
// computer, say): a plain run stops before it changes anything and says what to do;
// the service mode, asked and answered, loads the firmware without settings.
TEST(CliUpdateRecovery, ActiveLoaderWithoutASavedCaptureNeedsTheServiceMode) {
  UpdateBench bench(SensorWithOwnSettings({"--loader-active"}));
  ASSERT_FALSE(bench.Port().empty());

  CliRun refused = bench.Update({});
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  ASSERT_TRUE(refused.json) << refused.out;
  EXPECT_EQ(refused.Result(), -152);
  ASSERT_EQ(refused.Reports().items.size(), 1u) << refused.out;
  EXPECT_EQ(refused.Reports()[0]["title"].text, "Settings Error");
  EXPECT_NE(refused.Reports()[0]["text"].text.find("(-rep)"), std::string::npos);
  EXPECT_EQ(bench.SensorState()["restarts"].Int(), 0);

  CliRun forced = bench.Update({"--rep", "--yes"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  ASSERT_EQ(forced.Questions().items.size(), 1u) << forced.out;
  EXPECT_EQ(forced.Questions()[0]["title"].text, "Settings Retrieve Error");
  const Json sensor = bench.SensorState();
  EXPECT_TRUE(sensor["firmwareIntact"].boolean);
  EXPECT_EQ(sensor["version"].Int(), 107);
}

}  // namespace
}  // namespace kivo::test
