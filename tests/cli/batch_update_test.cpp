// Batch updates through kivobsl-cli: several simulated sensors, each on its own line,
// updated at once by one command, every port in a run of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

// One sensor's own settings, all unlike the defaults an INFO erase leaves.
struct OwnSettings {
  std::string address, sn, cal1, cal2;
};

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
                                   s.cal2};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void ExpectUpdatedWith(const Json& sensor, const OwnSettings& s) {
  EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>()) << s.sn;
  EXPECT_EQ(sensor.at("version").get<int>(), 107) << s.sn;
  EXPECT_EQ(sensor.at("loaderState").get<std::string>(), "not running") << s.sn;
  EXPECT_EQ(sensor.at("address").get<std::string>(), s.address);
  EXPECT_EQ(sensor.at("sn").get<std::string>(), s.sn);
  EXPECT_EQ(sensor.at("calibration").get<std::string>(), s.cal1) << s.sn;
  EXPECT_EQ(sensor.at("calibration2").get<std::string>(), s.cal2) << s.sn;
}

// Between the erase and the end of the upload, with the loader left in command mode.
void ExpectStoppedInUpload(const Json& sensor) {
  EXPECT_TRUE(sensor.at("settingsErased").get<bool>());
  EXPECT_FALSE(sensor.at("firmwareIntact").get<bool>());
  EXPECT_EQ(sensor.at("loaderState").get<std::string>(), "command mode");
}

struct BatchRun {
  int exitCode = -1;
  std::string out, err;
  std::optional<Json> json;

  const Json& Port(std::size_t i) const { return (*json).at("ports")[i]; }
};

// Sensors on lines of their own; the batch keeps its files in the first one's folder.
class Sensors {
 public:
  explicit Sensors(const std::vector<std::vector<std::string>>& simArgs) {
    for (const auto& args : simArgs) benches_.push_back(std::make_unique<UpdateBench>(args));
  }
  bool Up() const {
    for (const auto& bench : benches_) {
      if (bench->Port().empty()) return false;
    }
    return true;
  }
  UpdateBench& operator[](std::size_t i) { return *benches_[i]; }
  std::string DataDir() const { return benches_[0]->DataDir(); }

  // "kivobsl-cli update --port ... --data-dir DIR --json" with every sensor's line
  // unless `args` names the ports itself.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& args, bool ownPorts = false) {
    std::vector<std::string> argv = {kCliProgram, "update"};
    if (!ownPorts) {
      for (const auto& bench : benches_) argv.insert(argv.end(), {"--port", bench->Port()});
    }
    argv.insert(argv.end(), {"--data-dir", DataDir(), "--json"});
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, std::vector<std::string>{}, true);
  }

  static BatchRun Finish(ChildProcess& batch) {
    BatchRun run;
    EXPECT_TRUE(batch.Finish(kRunTimeoutMs)) << "the batch did not finish:\n" << batch.Err();
    run.exitCode = batch.ExitCode();
    run.out = batch.Out();
    run.err = batch.Err();
    run.json = ParseJson(run.out);
    return run;
  }

  BatchRun Run(const std::vector<std::string>& args, bool ownPorts = false) {
    std::unique_ptr<ChildProcess> batch = Start(args, ownPorts);
    return Finish(*batch);
  }

 private:
  std::vector<std::unique_ptr<UpdateBench>> benches_;
};

// Waits until every port's run shows the upload under way (past its first block).
bool AllUploading(ChildProcess& batch, const std::vector<std::string>& ports) {
  return batch.ReadUntil(
      [&ports](const std::string&, const std::string& err) {
        for (const std::string& port : ports) {
          if (err.find(port + ": [ 31%] Uploading new firmware code...") == std::string::npos) {
            return false;
          }
        }
        return true;
      },
      kRunTimeoutMs);
}

// The process the batch started for `port` (0 when there is none).
pid_t RunOfPort(pid_t batch, const std::string& port) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path().string() + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After ") " come the state and the parent's pid.
    if (std::atol(stat.c_str() + close + 4) != batch) continue;
    std::string cmdline = ReadFile(entry.path().string() + "/cmdline");
    for (char& c : cmdline) {
      if (c == '\0') c = ' ';
    }
    if (cmdline.find(" --port " + port + " ") != std::string::npos) return std::stoi(name);
  }
  return 0;
}

const OwnSettings kFirst = {"3", "A77", "9 8 7", "6 5"};
const OwnSettings kSecond = {"5", "B12", "1.5 2.5 3.5", "4 4"};
const OwnSettings kThird = {"7", "C30", "0.1 0.2 0.3", "7 7"};

// Three sensors with settings of their own; the third one's loader goes silent some
// 70 blocks into the upload. The other two end updated with their own settings, each
// run in its own log; the third keeps its capture among the unfinished ones, and once
// its power has been cycled a plain second batch, its ports read from a file, finishes
// it with those settings.
TEST(CliBatchUpdate, FailingPortKeepsItsCaptureAndASecondBatchRecoversIt) {
  Sensors sensors({SensorArgs(kFirst), SensorArgs(kSecond),
                   SensorArgs(kThird, {"--loader-silent-after", "1100"})});
  ASSERT_TRUE(sensors.Up());

  BatchRun first = sensors.Run({});
  EXPECT_EQ(first.exitCode, 1) << first.err;
  ASSERT_TRUE(first.json) << first.out;
  EXPECT_EQ((*first.json).at("status").get<int>(), 1);
  ASSERT_EQ((*first.json).at("ports").size(), 3u) << first.out;
  const std::string archive = sensors.DataDir() + "/archive/";
  for (std::size_t i : {0u, 1u}) {
    const Json& port = first.Port(i);
    EXPECT_EQ(port.at("port").get<std::string>(), sensors[i].Port());
    EXPECT_EQ(port.at("outcome").get<std::string>(), "updated") << first.err;
    EXPECT_EQ(port.at("exitStatus").get<int>(), 0);
    EXPECT_EQ(port.at("result").get<int>(), 1);
    EXPECT_EQ(port.at("oldVersion").get<int>(), 105);
    EXPECT_EQ(port.at("newVersion").get<int>(), 107);
    EXPECT_EQ(port.at("settingsFile").get<std::string>().rfind(archive, 0), 0u) << port.at("settingsFile").get<std::string>();
    EXPECT_TRUE(LogContains(port.at("log").get<std::string>(), "Finished updating device in"));
  }
  EXPECT_EQ(first.Port(0).at("serialNumber").get<std::string>(), kFirst.sn);
  EXPECT_EQ(first.Port(1).at("serialNumber").get<std::string>(), kSecond.sn);
  EXPECT_NE(first.Port(0).at("log").get<std::string>(), first.Port(1).at("log").get<std::string>());
  ExpectUpdatedWith(sensors[0].SensorState(), kFirst);
  ExpectUpdatedWith(sensors[1].SensorState(), kSecond);

  const Json& failed = first.Port(2);
  EXPECT_EQ(failed.at("outcome").get<std::string>(), "failed");
  EXPECT_EQ(failed.at("result").get<int>(), -21);
  EXPECT_EQ(failed.at("serialNumber").get<std::string>(), kThird.sn);
  EXPECT_TRUE(failed.at("newVersion").is_null());
  ASSERT_EQ(failed.at("reports").size(), 1u) << first.out;
  EXPECT_EQ(failed.at("reports").at(0).at("title").get<std::string>(), "Firmware Upload Error");
  EXPECT_FALSE(LogContains(failed.at("log").get<std::string>(), "Finished updating device in"));
  ExpectStoppedInUpload(sensors[2].SensorState());
  ASSERT_EQ(sensors[0].UnfinishedCaptures().size(), 1u);
  const std::string capture = sensors[0].UnfinishedCaptures().at(0);
  EXPECT_EQ(failed.at("settingsFile").get<std::string>(), capture);
  EXPECT_NE(ReadFile(capture).find("sn=\"" + kThird.sn + "\""), std::string::npos);
  // The table a person reads names the port and where its settings wait.
  EXPECT_NE(first.err.find("unfinished/" + std::filesystem::path(capture).filename().string()),
            std::string::npos)
      << first.err;

  sensors[2].SignalSimulator(SIGHUP);
  EXPECT_TRUE(sensors[2].SensorStateBecomes(
      [](const Json& sensor) { return sensor.at("loaderState").get<std::string>() == "waiting for a connection"; }));

  const std::string list = sensors.DataDir() + "/ports.txt";
  WriteFile(list, "# bench 2\n" + sensors[2].Port() + "\n\n  " + sensors[0].Port() + "\n");
  // Waiting in its loader, the sensor cannot tell its serial number: the capture of
  // its own port is offered, and --yes takes it.
  BatchRun second = sensors.Run({"--ports-from", list, "--yes"}, true);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  ASSERT_TRUE(second.json) << second.out;
  ASSERT_EQ((*second.json).at("ports").size(), 2u) << second.out;
  EXPECT_EQ(second.Port(0).at("port").get<std::string>(), sensors[2].Port());
  EXPECT_EQ(second.Port(0).at("outcome").get<std::string>(), "updated") << second.err;
  EXPECT_EQ(second.Port(0).at("serialNumber").get<std::string>(), kThird.sn);
  ASSERT_EQ(second.Port(0).at("questions").size(), 1u) << second.out;
  EXPECT_EQ(second.Port(0).at("questions").at(0).at("title").get<std::string>(), "Saved Settings");
  EXPECT_FALSE(second.Port(0).at("identityConfirmed").get<bool>());
  EXPECT_TRUE(second.Port(1).at("identityConfirmed").get<bool>());
  EXPECT_EQ(second.Port(1).at("outcome").get<std::string>(), "updated") << second.err;
  ExpectUpdatedWith(sensors[2].SensorState(), kThird);
  ExpectUpdatedWith(sensors[0].SensorState(), kFirst);
  EXPECT_TRUE(sensors[0].UnfinishedCaptures().empty());
}

// Ctrl-C in the middle of both uploads stops both runs as a single run stops: each
// reports itself cancelled and keeps its sensor's capture for the next run.
TEST(CliBatchUpdate, InterruptStopsEveryRunSafely) {
  Sensors sensors({SensorArgs(kFirst, {"--loader-delay", "50:W"}),
                   SensorArgs(kSecond, {"--loader-delay", "50:W"})});
  ASSERT_TRUE(sensors.Up());

  std::unique_ptr<ChildProcess> batch = sensors.Start({});
  ASSERT_TRUE(AllUploading(*batch, {sensors[0].Port(), sensors[1].Port()})) << batch->Err();
  batch->Signal(SIGINT);
  BatchRun run = Sensors::Finish(*batch);

  EXPECT_EQ(run.exitCode, 4) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ((*run.json).at("status").get<int>(), 4);
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(run.Port(i).at("outcome").get<std::string>(), "cancelled") << run.out;
    EXPECT_EQ(run.Port(i).at("result").get<int>(), -40);
    EXPECT_EQ(run.Port(i).at("reports").at(0).at("title").get<std::string>(), "Update Cancelled");
    ExpectStoppedInUpload(sensors[i].SensorState());
  }
  EXPECT_EQ(sensors[0].UnfinishedCaptures().size(), 2u);
}

// A run killed mid-upload takes nothing else with it: the other port ends updated,
// and the killed one is reported as having died.
TEST(CliBatchUpdate, KilledRunLeavesTheOthersAlone) {
  Sensors sensors({SensorArgs(kFirst, {"--loader-delay", "50:W"}),
                   SensorArgs(kSecond, {"--loader-delay", "10:W"})});
  ASSERT_TRUE(sensors.Up());

  std::unique_ptr<ChildProcess> batch = sensors.Start({});
  ASSERT_TRUE(AllUploading(*batch, {sensors[0].Port(), sensors[1].Port()})) << batch->Err();
  const pid_t victim = RunOfPort(batch->Pid(), sensors[0].Port());
  ASSERT_GT(victim, 0);
  kill(victim, SIGKILL);
  BatchRun run = Sensors::Finish(*batch);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Port(0).at("outcome").get<std::string>(), "died");
  EXPECT_EQ(run.Port(0).at("signal").get<int>(), SIGKILL);
  EXPECT_EQ(run.Port(1).at("outcome").get<std::string>(), "updated") << run.err;
  ExpectStoppedInUpload(sensors[0].SensorState());
  ExpectUpdatedWith(sensors[1].SensorState(), kSecond);
}

// Command lines a batch refuses before any run starts: exit status 2 and the reason.
TEST(CliBatchUpdate, RefusedBatchesStartNoRun) {
  TempDir dir;
  const std::string port = dir.File("line");
  WriteFile(port, "");
  std::filesystem::create_symlink(port, dir.File("link"));
  WriteFile(dir.File("comments.txt"), "# nothing here\n\n");
  WriteFile(dir.File("ports.txt"), port + "\n" + dir.File("other") + "\n");
  const std::string data = dir.File("data");
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"--port", port, "--port", port}, "is listed twice"},
      {{"--port", port, "--port", dir.File("link")}, "are the same port"},
      {{"--port", dir.File("other"), "--ports-from", dir.File("ports.txt")}, "is listed twice"},
      {{"--ports-from", dir.File("missing.txt")}, "cannot read the ports file"},
      {{"--ports-from", dir.Path()}, "cannot read the ports file"},
      {{"--ports-from", dir.File("comments.txt")}, "lists no port"},
      {{"--ports-from", dir.File("ports.txt"), "--log", dir.File("x.txt")}, "one log per port"},
      {{"--ports-from", dir.File("ports.txt"), "--from", dir.File("x.settings.txt")},
       "--from names one sensor's settings"},
      {{"--ports-from", dir.File("ports.txt"), "--firmware", dir.File("missing.txt")},
       "There is no file \"" + dir.File("missing.txt") + "\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kCliProgram, "update", "--data-dir", data, "--json"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess cli(argv, {}, true);
    ASSERT_TRUE(cli.Finish(30000));
    EXPECT_EQ(cli.ExitCode(), 2) << c.reason << "\n" << cli.Err();
    EXPECT_NE(cli.Err().find(c.reason), std::string::npos) << cli.Err();
    std::optional<Json> json = ParseJson(cli.Out());
    ASSERT_TRUE(json) << cli.Out();
    EXPECT_EQ((*json).at("status").get<int>(), 2);
    EXPECT_TRUE((*json).at("ports").empty());
    EXPECT_FALSE(FileExists(data + "/unfinished")) << c.reason;
  }
}

}  // namespace
}  // namespace kivo::test
