// A saved capture goes back only into the sensor it came from: without a question
// only when the sensor reports the capture's serial number. A sensor that cannot tell
// it (erased, new, or waiting in its loader) is asked about, and without an answer
// nothing is written into it. Each bench is one sensor; a link stands for the port
// of the computer it is plugged into, so a sensor can be swapped for another.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

struct OwnSettings {
  std::string address, sn, cal1, cal2;
};
const OwnSettings kSensorA = {"3", "A77", "9 8 7", "6 5"};
const OwnSettings kSensorB = {"4", "B88", "1 2 3", "4 5"};
const OwnSettings kSensorC = {"5", "C55", "7 7 7", "2 2"};

// A sensor with its own settings; the main-flash erase is slowed so that a run can be
// stopped in the middle of it.
std::vector<std::string> SensorArgs(const OwnSettings& s, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--sensor-version",
                                   "105",
                                   "--updated-version",
                                   "107",
                                   "--address",
                                   s.address,
                                   "--sn",
                                   s.sn,
                                   "--cal1",
                                   s.cal1,
                                   "--cal2",
                                   s.cal2,
                                   "--loader-delay",
                                   "5:X"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A sensor whose information memory was erased elsewhere: its firmware runs with
// factory settings and no serial number.
const std::vector<std::string> kErasedSensor = {
    "--sensor-version", "105", "--updated-version", "107", "--no-sn", "--address", "0"};

void ExpectSettings(const Json& sensor, const OwnSettings& s) {
  EXPECT_EQ(sensor.at("address").get<std::string>(), s.address);
  EXPECT_EQ(sensor.at("sn").get<std::string>(), s.sn);
  EXPECT_EQ(sensor.at("calibration").get<std::string>(), s.cal1);
  EXPECT_EQ(sensor.at("calibration2").get<std::string>(), s.cal2);
}

// Stops a run with SIGKILL in the middle of the main-flash erase: the sensor's own
// settings are gone and live only in the run's capture.
void InterruptMidErase(UpdateBench& data, const std::string& port, UpdateBench& sensor) {
  CliRun killed = data.Update({}, port, {.text = "Erasing firmware memory...", .count = 2});
  EXPECT_EQ(killed.exitCode, -1) << killed.err;
  const Json state = sensor.SensorState();
  EXPECT_TRUE(state.at("settingsErased").get<bool>());
  EXPECT_EQ(state.at("loaderState").get<std::string>(), "command mode");
}

std::string Text(const Json& report) {
  return report.at("text").get<std::string>();
}

// Sensor A's update dies mid-erase; other sensors are then attached to the same port
// and updated without a terminal and without --yes. None of them receives A's
// settings, and none loses its own; A's capture waits for A.
TEST(CliCaptureIdentity, AnotherSensorOnThePortNeverGetsTheCaptureWithoutAnAnswer) {
  UpdateBench a(SensorArgs(kSensorA));
  ASSERT_FALSE(a.Port().empty());
  const std::string port = a.File("port");
  UpdateBench::PlugInto(port, a);
  InterruptMidErase(a, port, a);
  ASSERT_EQ(a.UnfinishedCaptures().size(), 1u);
  const std::string capture = a.UnfinishedCaptures().at(0);
  EXPECT_NE(ReadFile(capture).find("port=\"" + port + "\""), std::string::npos);

  struct Case {
    const char* name;
    std::vector<std::string> sensor;
    int exitCode;
    int result;
  };
  const Case cases[] = {
      // Reports its own serial number: updated with its own settings, no question.
      {"healthy", SensorArgs(kSensorC), 0, 1},
      // Cannot tell whose it is: asked, nobody answers, nothing is written.
      {"erased, firmware running", kErasedSensor, 1, -154},
      {"in its loader with its own settings", SensorArgs(kSensorC, {"--loader-active"}), 1, -154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateBench other(c.sensor);
    ASSERT_FALSE(other.Port().empty());
    const Json before = other.SensorState();
    UpdateBench::PlugInto(port, other);
    CliRun run = a.Update({}, port);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    ASSERT_TRUE(run.json) << run.out;
    EXPECT_EQ(run.Result(), c.result) << run.err;
    const Json after = other.SensorState();
    EXPECT_NE(after.at("sn").get<std::string>(), kSensorA.sn);
    EXPECT_NE(after.at("calibration").get<std::string>(), kSensorA.cal1);
    if (c.result == -154) {
      EXPECT_EQ(after, before) << "the sensor was changed";
      ASSERT_EQ(run.Questions().size(), 1u) << run.out;
      EXPECT_EQ(run.Questions().at(0).at("title").get<std::string>(), "Saved Settings");
      EXPECT_NE(Text(run.Questions().at(0)).find("serial number " + kSensorA.sn + ", address '3'"),
                std::string::npos)
          << Text(run.Questions().at(0));
      EXPECT_NE(Text(run.Questions().at(0)).find(" on port " + port), std::string::npos);
      ASSERT_EQ(run.Reports().size(), 1u) << run.out;
      EXPECT_NE(Text(run.Reports().at(0)).find("Nothing was written into the sensor"),
                std::string::npos);
      EXPECT_NE(run.err.find("--yes, or name the settings file with --from FILE"),
                std::string::npos)
          << run.err;
    } else {
      ExpectSettings(after, kSensorC);
      EXPECT_EQ(after.at("version").get<int>(), 107);
    }
    EXPECT_EQ(a.UnfinishedCaptures(), std::vector<std::string>{capture});
  }

  // A is plugged back in, still in its loader: it cannot confirm either, so naming
  // the capture is how it gets its settings back without a terminal.
  UpdateBench::PlugInto(port, a);
  CliRun named = a.Update({"--from", capture}, port);
  EXPECT_EQ(named.exitCode, 0) << named.err;
  ASSERT_TRUE(named.json) << named.out;
  EXPECT_EQ(named.Questions().size(), 0u) << named.out;
  EXPECT_FALSE((*named.json).at("identityConfirmed").get<bool>());
  ExpectSettings(a.SensorState(), kSensorA);
  EXPECT_TRUE(a.UnfinishedCaptures().empty());
  EXPECT_EQ(a.ArchivedCaptures().size(), 2u);  // A's capture, and C's from the healthy run
}

// --yes answers the question, and the run says the identity was not confirmed. A
// sensor that reports another serial number never gets the capture, not even named.
TEST(CliCaptureIdentity, YesAnswersTheQuestionAndANamedFileNeverGoesIntoAnotherSensor) {
  UpdateBench a(SensorArgs(kSensorA));
  ASSERT_FALSE(a.Port().empty());
  const std::string port = a.File("port");
  UpdateBench::PlugInto(port, a);
  InterruptMidErase(a, port, a);
  ASSERT_EQ(a.UnfinishedCaptures().size(), 1u);
  const std::string capture = a.UnfinishedCaptures().at(0);

  UpdateBench c(SensorArgs(kSensorC));
  ASSERT_FALSE(c.Port().empty());
  UpdateBench::PlugInto(port, c);
  CliRun refused = a.Update({"--from", capture, "--yes"}, port);
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  ASSERT_TRUE(refused.json) << refused.out;
  EXPECT_EQ(refused.Result(), -155);
  ExpectSettings(c.SensorState(), kSensorC);
  EXPECT_EQ(c.SensorState().at("restarts").get<int>(), 0);

  UpdateBench::PlugInto(port, a);
  CliRun answered = a.Update({"--yes"}, port);
  EXPECT_EQ(answered.exitCode, 0) << answered.err;
  ASSERT_TRUE(answered.json) << answered.out;
  ASSERT_EQ(answered.Questions().size(), 1u) << answered.out;
  EXPECT_EQ(answered.Questions().at(0).at("answer").get<std::string>(), "ok");
  EXPECT_FALSE((*answered.json).at("identityConfirmed").get<bool>());
  EXPECT_NE(answered.err.find("could not confirm that the settings put back are its own"),
            std::string::npos)
      << answered.err;
  EXPECT_TRUE(LogContains(a.LogPath(), "restoring them on the user's word"));
  ExpectSettings(a.SensorState(), kSensorA);
}

// Two sensors interrupted mid-erase into one data folder, each on its own port. Re-run
// one after the other with --yes, and again together in a batch, each is offered its
// own port's capture first and gets its own settings back. In a batch, a sensor whose
// port has no capture of its own is never given another port's.
TEST(CliCaptureIdentity, ErasedSensorsOnTwoPortsEachGetTheirOwnBack) {
  UpdateBench a(SensorArgs(kSensorA));
  UpdateBench b(SensorArgs(kSensorB));
  ASSERT_FALSE(a.Port().empty());
  ASSERT_FALSE(b.Port().empty());
  const std::string portA = a.File("portA"), portB = a.File("portB");
  UpdateBench::PlugInto(portA, a);
  UpdateBench::PlugInto(portB, b);
  InterruptMidErase(a, portA, a);
  InterruptMidErase(a, portB, b);
  ASSERT_EQ(a.UnfinishedCaptures().size(), 2u);

  // A first, though B's capture is the newer one: its own port's is offered first.
  CliRun runA = a.Update({"--yes"}, portA);
  EXPECT_EQ(runA.exitCode, 0) << runA.err;
  ExpectSettings(a.SensorState(), kSensorA);
  CliRun runB = a.Update({"--yes"}, portB);
  EXPECT_EQ(runB.exitCode, 0) << runB.err;
  ExpectSettings(b.SensorState(), kSensorB);
  EXPECT_TRUE(a.UnfinishedCaptures().empty());

  // Both interrupted again, and an erased sensor in its loader on a third port with no
  // capture of its own: in one batch with --yes, A and B each get their own, and the
  // third gets nothing from the other ports.
  InterruptMidErase(a, portA, a);
  InterruptMidErase(a, portB, b);
  UpdateBench erased({"--sensor-version", "105", "--no-sn", "--address", "0", "--loader-active"});
  ASSERT_FALSE(erased.Port().empty());
  const std::string portC = a.File("portC");
  UpdateBench::PlugInto(portC, erased);
  CliRun batch = a.Run({"update", "--port", portA, "--port", portB, "--port", portC, "--data-dir",
                        a.DataDir(), "--yes", "--json"});
  EXPECT_EQ(batch.exitCode, 1) << batch.err;
  ExpectSettings(a.SensorState(), kSensorA);
  ExpectSettings(b.SensorState(), kSensorB);
  const Json stillErased = erased.SensorState();
  EXPECT_EQ(stillErased.at("sn").get<std::string>(), "");
  EXPECT_EQ(stillErased.at("restarts").get<int>(), 0);
  EXPECT_TRUE(a.UnfinishedCaptures().empty());
}

// A data folder the run cannot keep its capture in is found before the device is
// asked anything, and named with the reason.
TEST(CliCaptureIdentity, AnArchiveThatCannotBeWrittenStopsTheRunBeforeTheErase) {
  UpdateBench bench(SensorArgs(kSensorA));
  ASSERT_FALSE(bench.Port().empty());
  std::filesystem::create_directories(bench.DataDir());
  WriteFile(bench.DataDir() + "/archive", "a file where the archive belongs");
  CliRun run = bench.Update({});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), -156);
  ASSERT_EQ(run.Reports().size(), 1u) << run.out;
  EXPECT_NE(Text(run.Reports().at(0))
                .find("the data folder " + bench.DataDir() + "/archive cannot be written ("),
            std::string::npos)
      << Text(run.Reports().at(0));
  const Json sensor = bench.SensorState();
  EXPECT_FALSE(sensor.at("settingsErased").get<bool>());
  EXPECT_EQ(sensor.at("restarts").get<int>(), 0);
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
}

// A data folder on a full disk: the run says so, with the system's reason, before the
// device is asked anything. A full file system that stays full for root needs a
// mount of its own; where this machine allows none, there is nothing to fill.
TEST(CliCaptureIdentity, AFullDataFolderIsNamedAsFullBeforeTheErase) {
  UpdateBench bench(SensorArgs(kSensorA));
  ASSERT_FALSE(bench.Port().empty());
  const std::string data = bench.DataDir();
  std::filesystem::create_directories(data);
  const std::string mount = "mount -t tmpfs -o size=64k kivo-full '" + data + "' 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "this machine mounts no file system here";
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
  } unmount{data};
  std::filesystem::create_directories(data + "/unfinished");
  std::filesystem::create_directories(data + "/archive");
  WriteFile(data + "/filler", std::string(256 * 1024, 'x'));  // as much as fits

  CliRun run = bench.Update({});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), -156);
  ASSERT_EQ(run.Reports().size(), 1u) << run.out;
  EXPECT_NE(Text(run.Reports().at(0)).find("is full (No space left on device)"), std::string::npos)
      << Text(run.Reports().at(0));
  EXPECT_EQ(bench.SensorState().at("restarts").get<int>(), 0);
}

// A run killed while it reads the sensor's settings leaves no capture any run would
// see; the next run captures afresh and needs no question.
TEST(CliCaptureIdentity, ARunKilledInTheCaptureLeavesNoCaptureBehind) {
  UpdateBench bench(SensorArgs(kSensorA));
  ASSERT_FALSE(bench.Port().empty());
  CliRun killed = bench.Update({}, {}, {.text = "Saving settings for this digital sensor..."});
  EXPECT_EQ(killed.exitCode, -1);
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  CliRun next = bench.Update({});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  ASSERT_TRUE(next.json) << next.out;
  EXPECT_EQ(next.Questions().size(), 0u) << next.out;
  ExpectSettings(bench.SensorState(), kSensorA);
}

}  // namespace
}  // namespace kivo::test
