// A sensor's settings survive every interrupted or faulty update: a capture of
// erased settings never replaces the saved one, a run that does not end with the new
// firmware is a failure, a saved capture is found whatever the next command line,
// and a stop before the loader leaves the sensor untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

std::vector<std::string> OwnSettings(std::vector<std::string> more) {
  std::vector<std::string> args = {"--sensor-version",
                                   "105",
                                   "--updated-version",
                                   "107",
                                   "--address",
                                   "3",
                                   "--sn",
                                   "A77",
                                   "--cal1",
                                   "9 8 7",
                                   "--cal2",
                                   "6 5"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void ExpectOwnSettings(const Json& sensor) {
  EXPECT_EQ(sensor.at("address").get<std::string>(), "3");
  EXPECT_EQ(sensor.at("sn").get<std::string>(), "A77");
  EXPECT_EQ(sensor.at("calibration").get<std::string>(), "9 8 7");
  EXPECT_EQ(sensor.at("calibration2").get<std::string>(), "6 5");
}

// The loader falls silent once the information memory is erased; the sensor is then
// power-cycled and comes up in its old firmware with factory settings and no serial
// number. A plain run without a terminal cannot ask whether the saved settings are
// its own and changes nothing; answered, the run puts the real ones back, and the
// factory defaults are not kept as if they were a sensor's settings.
TEST(CliUpdateSafety, ErasedSettingsNeverReplaceTheSavedOnes) {
  // Silent from the first segment of the main flash on: the four of the information
  // memory are erased.
  UpdateBench bench(OwnSettings({"--at", "frame:X@5=silence"}));
  ASSERT_FALSE(bench.Port().empty());

  CliRun failed = bench.Update({});
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);
  const std::string saved = ReadFile(bench.UnfinishedCaptures().at(0));

  bench.SignalSimulator(SIGHUP);
  ASSERT_TRUE(bench.SensorStateBecomes([](const Json& sensor) {
    return sensor.at("loaderState").get<std::string>() == "not running" && sensor.at("settingsErased").get<bool>();
  }));

  CliRun unanswered = bench.Update({});
  EXPECT_EQ(unanswered.exitCode, 1) << unanswered.err;
  ASSERT_TRUE(unanswered.json) << unanswered.out;
  EXPECT_EQ(unanswered.Result(), -154);
  EXPECT_EQ(bench.SensorState().at("version").get<int>(), 105);

  CliRun recovered = bench.Update({"--yes"});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
  ASSERT_TRUE(recovered.json) << recovered.out;
  EXPECT_EQ(recovered.Reports().size(), 0u) << recovered.out;
  const Json sensor = bench.SensorState();
  ExpectOwnSettings(sensor);
  EXPECT_EQ(sensor.at("version").get<int>(), 107);
  EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>());
  // The capture restored from is archived whole; the factory one is not kept.
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  ASSERT_EQ(bench.ArchivedCaptures(), std::vector<std::string>{bench.ArchivedCaptures().at(0)});
  EXPECT_EQ(ReadFile(bench.ArchivedCaptures().at(0)), saved);
  EXPECT_TRUE(LogContains(bench.LogPath(), "will be restored in place of those the sensor holds"));
}

// "Code Good" from firmware that still reports the old version is no success.
TEST(CliUpdateSafety, FirmwareThatDoesNotReportTheNewVersionIsAFailure) {
  UpdateBench bench(OwnSettings({"--updated-version", "105"}));
  ASSERT_FALSE(bench.Port().empty());
  CliRun run = bench.Update({});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), -151);
  ASSERT_EQ(run.Reports().size(), 1u) << run.out;
  EXPECT_EQ(run.Reports().at(0).at("title").get<std::string>(), "Firmware Error");
  EXPECT_NE(run.Reports().at(0).at("text").get<std::string>().find("it reports version 1.05, not version 1.07"),
            std::string::npos)
      << run.Reports().at(0).at("text").get<std::string>();
  EXPECT_EQ(bench.UnfinishedCaptures().size(), 1u);
}

// A Brenta 41 updated with --target 93 is interrupted in the upload; the run that
// follows with the start-up target 92, naming the capture, takes the type from it,
// and the sensor keeps its own type and all three calibrations.
TEST(CliUpdateSafety, SavedCaptureIsFoundWhateverTheNextCommandLine) {
  UpdateBench bench(
      OwnSettings({"--sensor-type", "93", "--cal3", "4.5", "--loader-delay", "50:W"}));
  ASSERT_FALSE(bench.Port().empty());

  CliRun killed =
      bench.Update({"--target", "93"}, {},
                   {.text = "Uploading new firmware code...", .count = 2, .signal = SIGKILL});
  EXPECT_EQ(killed.exitCode, -1);
  ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);

  CliRun plain = bench.Update({"--from", bench.UnfinishedCaptures().at(0)});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  ASSERT_TRUE(plain.json) << plain.out;
  // Asked whether to keep its type; no terminal answers Cancel: it stays a Brenta 41.
  ASSERT_EQ(plain.Questions().size(), 1u) << plain.out;
  EXPECT_EQ(plain.Questions().at(0).at("title").get<std::string>(), "Wrong Sensor Type");
  const Json sensor = bench.SensorState();
  ExpectOwnSettings(sensor);
  EXPECT_EQ(sensor.at("calibrationXO").get<std::string>(), "4.5");
  EXPECT_EQ(sensor.at("type").get<int>(), 93);
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
}

// Ctrl-C while the settings are read: the run ends before the loader is started,
// says it was cancelled, and the sensor is as it was.
TEST(CliUpdateSafety, CtrlCBeforeTheLoaderLeavesTheSensorUntouched) {
  UpdateBench bench(OwnSettings({}));
  ASSERT_FALSE(bench.Port().empty());
  CliRun run = bench.Update(
      {}, {}, {.text = "Saving settings for this digital sensor...", .signal = SIGINT});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ((*run.json).at("outcome").get<std::string>(), "cancelled");
  ASSERT_EQ(run.Reports().size(), 1u) << run.out;
  EXPECT_EQ(run.Reports().at(0).at("title").get<std::string>(), "Update Cancelled");
  EXPECT_NE(run.Reports().at(0).at("text").get<std::string>().find("Nothing was changed on the sensor."),
            std::string::npos);
  const Json sensor = bench.SensorState();
  EXPECT_FALSE(sensor.at("settingsErased").get<bool>());
  EXPECT_EQ(sensor.at("loaderState").get<std::string>(), "not running");
  EXPECT_EQ(sensor.at("version").get<int>(), 105);
  ExpectOwnSettings(sensor);

  CliRun next = bench.Update({});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  ExpectOwnSettings(bench.SensorState());
}

// A killed run can leave the device relaying to the sensor or bridging to its loader;
// the next run brings it back to its prompt by itself.
TEST(CliUpdateSafety, DeviceLeftInAnyModeIsBroughtBack) {
  for (const char* mode : {"passthrough", "bridge"}) {
    SCOPED_TRACE(mode);
    UpdateBench bench(OwnSettings({"--device-mode", mode}));
    ASSERT_FALSE(bench.Port().empty());
    CliRun run = bench.Update({});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectOwnSettings(bench.SensorState());
  }
}

// New firmware that answers but does not keep a value: the run names what did not
// read back, exits 3 and keeps the capture for the next run.
TEST(CliUpdateSafety, ValuesTheNewFirmwareDoesNotKeepAreNamed) {
  struct Case {
    const char* fault;
    const char* value;
  };
  const Case cases[] = {
      {"drop:X#", "serial number"},    // "OK", yet not stored
      {"ignore:X#", "serial number"},  // no answer at all
      {"refuse:Xb", "second calibration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    UpdateBench bench(OwnSettings({"--after-reflash", c.fault}));
    ASSERT_FALSE(bench.Port().empty());
    CliRun run = bench.Update({});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    ASSERT_TRUE(run.json) << run.out;
    std::vector<std::string> named;
    for (const Json& v : (*run.json).at("notRestored")) named.push_back(v.get<std::string>());
    EXPECT_EQ(named, std::vector<std::string>{c.value});
    ASSERT_EQ(bench.UnfinishedCaptures().size(), 1u);
    EXPECT_NE(ReadFile(bench.UnfinishedCaptures().at(0)).find("sn=\"A77\""), std::string::npos);
  }
}

// Restored from the saved capture onto new firmware that reports no type: the type
// the capture recorded decides that the second calibration goes back too.
TEST(CliUpdateSafety, SecondCalibrationGoesBackToFirmwareThatReportsNoType) {
  UpdateBench bench(OwnSettings({"--after-reflash", "no-type", "--loader-delay", "50:W"}));
  ASSERT_FALSE(bench.Port().empty());
  CliRun killed = bench.Update(
      {}, {}, {.text = "Uploading new firmware code...", .count = 2, .signal = SIGKILL});
  EXPECT_EQ(killed.exitCode, -1);
  CliRun answered = bench.Update({"--yes"});
  EXPECT_EQ(answered.exitCode, 0) << answered.err;
  ExpectOwnSettings(bench.SensorState());
}

// The sensor loses power while the vectors go out: no success is claimed, and the
// next run, its question about the saved settings answered, finishes the update with
// the sensor's own settings.
TEST(CliUpdateSafety, PowerLostAtTheVectorsIsNoSuccess) {
  UpdateBench bench(OwnSettings({"--at", "frame:V@1=power-cycle"}));
  ASSERT_FALSE(bench.Port().empty());
  CliRun cut = bench.Update({});
  EXPECT_NE(cut.exitCode, 0) << cut.err;
  CliRun plain = bench.Update({"--yes"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  const Json sensor = bench.SensorState();
  ExpectOwnSettings(sensor);
  EXPECT_EQ(sensor.at("version").get<int>(), 107);
  EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>());
}

// A firmware file whose name gives no version: the new firmware is confirmed by its
// code check alone, and the run says that its version could not be compared.
TEST(CliUpdateSafety, AFirmwareFileWithoutAVersionIsConfirmedByItsCodeCheckAndSaysSo) {
  UpdateBench bench(OwnSettings({}));
  ASSERT_FALSE(bench.Port().empty());
  const std::string file = bench.File("firmware.txt");
  ASSERT_EQ(bench.Run({"dump", file}).exitCode, 0);
  // Without a version every sensor's firmware is newer: that question is answered too.
  CliRun run = bench.Update({"--firmware", file, "--yes"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_FALSE((*run.json).at("firmwareVersionCompared").get<bool>());
  ASSERT_EQ(run.Reports().size(), 1u) << run.out;
  EXPECT_EQ(run.Reports().at(0).at("title").get<std::string>(), "Firmware Version");
  EXPECT_NE(run.err.find("confirmed by its code check only"), std::string::npos) << run.err;
  ExpectOwnSettings(bench.SensorState());
}

}  // namespace
}  // namespace kivo::test
