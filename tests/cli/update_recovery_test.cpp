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
  EXPECT_EQ(sensor.at("address").get<std::string>(), "3");
  EXPECT_EQ(sensor.at("sn").get<std::string>(), "A77");
  EXPECT_EQ(sensor.at("calibration").get<std::string>(), "9 8 7");
  EXPECT_EQ(sensor.at("calibration2").get<std::string>(), "6 5");
  EXPECT_EQ(sensor.at("type").get<int>(), 92);
  EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>());
  EXPECT_EQ(sensor.at("version").get<int>(), 107);
  EXPECT_EQ(sensor.at("loaderState").get<std::string>(), "not running");
}

// Between the erase and the end of the upload: no settings, no firmware, and the
// loader still in command mode.
void ExpectStoppedInUpload(const Json& sensor) {
  EXPECT_TRUE(sensor.at("settingsErased").get<bool>());
  EXPECT_FALSE(sensor.at("firmwareIntact").get<bool>());
  EXPECT_EQ(sensor.at("restarts").get<int>(), 0);
  EXPECT_EQ(sensor.at("loaderState").get<std::string>(), "command mode");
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
  UpdateBench bench(SensorWithOwnSettings({"--loader-delay", "50:W"}));
  ASSERT_FALSE(bench.Port().empty());

  // Ctrl-C stops the upload like a closed window: reported as cancelled, and the
  // device is sent back to its prompt.
  CliRun first = bench.Update({}, {}, {.text = kUploading, .count = 2, .signal = SIGINT});
  EXPECT_EQ(first.exitCode, 4) << first.err;
  ASSERT_TRUE(first.json) << first.out;
  EXPECT_EQ(first.Result(), -40);
  EXPECT_EQ((*first.json).at("outcome").get<std::string>(), "cancelled");
  ASSERT_EQ(first.Reports().size(), 1u) << first.out;
  EXPECT_EQ(first.Reports().at(0).at("title").get<std::string>(), "Update Cancelled");
  EXPECT_EQ(first.Reports().at(0).at("text").get<std::string>().rfind(
                "The update of your " + kSensorName + " was cancelled.\n\nThe sensor has no", 0),
            0u)
      << first.Reports().at(0).at("text").get<std::string>();
  ExpectStoppedInUpload(bench.SensorState());
  ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);
  const std::string capture = bench.UnfinishedCaptures().at(0);
  EXPECT_EQ((*first.json).at("settingsFile").get<std::string>(), capture);
  const std::string saved = ReadFile(capture);
  EXPECT_NE(saved.find("sn=\"A77\""), std::string::npos) << saved;

  // The next run finds the loader active, skips the capture, takes the saved one on
  // the user's word and uploads again; killed, it leaves the capture as it found it.
  CliRun second = bench.Update({"--yes"}, {}, {.text = kUploading, .count = 2, .signal = SIGKILL});
  EXPECT_EQ(second.exitCode, -1);
  EXPECT_EQ(second.err.find(kCapturing), std::string::npos) << second.err;
  ExpectStoppedInUpload(bench.SensorState());
  EXPECT_EQ(bench.UnfinishedCaptures(), std::vector<std::string>{capture});
  EXPECT_EQ(ReadFile(capture), saved);

  // A killed updater could not send the device back to its prompt: it still
  // bridges to the loader, which answers the next connection in its place. The
  // next run notices, brings the device back itself and connects again. The loader
  // cannot tell the sensor's serial number, so the capture goes back on the user's
  // answer (--yes here).
  CliRun third = bench.Update({"--yes"});
  EXPECT_EQ(third.exitCode, 0) << third.err;
  ASSERT_TRUE(third.json) << third.out;
  EXPECT_EQ(third.Result(), 1);
  EXPECT_EQ(third.Reports().size(), 0u) << third.out;
  ASSERT_EQ(third.Questions().size(), 1u) << third.out;
  EXPECT_EQ(third.Questions().at(0).at("title").get<std::string>(), "Saved Settings");
  EXPECT_FALSE((*third.json).at("identityConfirmed").get<bool>());
  // Without the capture and the loader start the bar reaches the erase at 6, not 8.
  EXPECT_EQ(third.err.find(kCapturing), std::string::npos) << third.err;
  EXPECT_NE(third.err.find("[  6%] Erasing firmware memory..."), std::string::npos) << third.err;
  ExpectOriginalSettingsAndNewFirmware(bench.SensorState());
  // The capture served and went to the archive, whole.
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  ASSERT_EQ(bench.ArchivedCaptures().size(), 1u);
  EXPECT_EQ(ReadFile(bench.ArchivedCaptures().at(0)), saved);
}

// The loader stops answering some 70 blocks into the upload (after about 1030
// commands for the attach and the erase): every retry of the block's address goes
// unanswered and the run fails. The user then cycles the sensor's power: with its
// firmware half written it comes up in its loader, waiting for a connection, and
// cannot answer for its settings. The failed run said to restart the sensor; the
// next run attaches to the waiting loader, uploads, and restores from the capture the
// failed run saved once the user confirms it is this sensor's: no service mode.
TEST(CliUpdateRecovery, LoaderSilentInUploadThenPowerCycledRecoversOnTheUsersAnswer) {
  UpdateBench bench(SensorWithOwnSettings({"--loader-silent-after", "1100"}));
  ASSERT_FALSE(bench.Port().empty());

  CliRun failed = bench.Update({});
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  ASSERT_TRUE(failed.json) << failed.out;
  EXPECT_EQ(failed.Result(), -21);
  ASSERT_EQ(failed.Reports().size(), 1u) << failed.out;
  EXPECT_EQ(failed.Reports().at(0).at("title").get<std::string>(), "Firmware Upload Error");
  EXPECT_EQ(failed.Reports().at(0).at("text").get<std::string>(),
            kTheUpdater + " encountered an error working with your " + kSensorName +
                ".\n\nThe sensor's firmware loader stopped answering. Disconnect the sensor "
                "and connect it again (or power it off and on),\nthen run the updater "
                "again.\n\n[Error -21]");
  ExpectStoppedInUpload(bench.SensorState());
  ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);

  // Until it restarts the sensor answers nothing; the run that finds it so says how
  // to bring it back.
  CliRun silent = bench.Update({});
  EXPECT_EQ(silent.exitCode, 1) << silent.err;
  ASSERT_TRUE(silent.json) << silent.out;
  ASSERT_EQ(silent.Reports().size(), 1u) << silent.out;
  EXPECT_NE(silent.Reports().at(0).at("text").get<std::string>().find(
                "disconnect the sensor and connect it again (or power it off and on)"),
            std::string::npos)
      << silent.Reports().at(0).at("text").get<std::string>();

  bench.SignalSimulator(SIGHUP);
  EXPECT_TRUE(bench.SensorStateBecomes(
      [](const Json& sensor) { return sensor.at("loaderState").get<std::string>() == "waiting for a connection"; }));

  CliRun recovered = bench.Update({"--yes"});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
  ASSERT_TRUE(recovered.json) << recovered.out;
  EXPECT_EQ(recovered.Result(), 1);
  EXPECT_EQ(recovered.Reports().size(), 0u) << recovered.out;
  EXPECT_EQ(recovered.Questions().size(), 1u) << recovered.out;
  ExpectOriginalSettingsAndNewFirmware(bench.SensorState());
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  EXPECT_EQ(bench.ArchivedCaptures().size(), 1u);
}

// A loader left running with no saved capture anywhere (settings files of another
// computer, say): a plain run stops before it changes anything and says what to do;
// the service mode, asked and answered, loads the firmware without settings, and
// says that no settings were put back (exit 3, not 0).
TEST(CliUpdateRecovery, ActiveLoaderWithoutASavedCaptureNeedsTheServiceMode) {
  UpdateBench bench(SensorWithOwnSettings({"--loader-active"}));
  ASSERT_FALSE(bench.Port().empty());

  CliRun refused = bench.Update({});
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  ASSERT_TRUE(refused.json) << refused.out;
  EXPECT_EQ(refused.Result(), -152);
  ASSERT_EQ(refused.Reports().size(), 1u) << refused.out;
  EXPECT_EQ(refused.Reports().at(0).at("title").get<std::string>(), "Settings Error");
  EXPECT_NE(refused.Reports().at(0).at("text").get<std::string>().find("(-rep)"), std::string::npos);
  EXPECT_EQ(bench.SensorState().at("restarts").get<int>(), 0);

  CliRun forced = bench.Update({"--rep", "--yes"});
  EXPECT_EQ(forced.exitCode, 3) << forced.err;
  ASSERT_TRUE(forced.json) << forced.out;
  EXPECT_EQ((*forced.json).at("outcome").get<std::string>(), "settings not verified");
  EXPECT_FALSE((*forced.json).at("notRestored").empty());
  ASSERT_EQ(forced.Questions().size(), 1u) << forced.out;
  EXPECT_EQ(forced.Questions().at(0).at("title").get<std::string>(), "Settings Retrieve Error");
  const Json sensor = bench.SensorState();
  EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>());
  EXPECT_EQ(sensor.at("version").get<int>(), 107);
}

}  // namespace
}  // namespace kivo::test
