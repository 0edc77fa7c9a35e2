// The bench for end-to-end runs: kivobsl-sim started as a program in a fresh
// temporary folder (the communication device with its sensor on a pseudo-terminal),
// and kivobsl-cli run against its line with its data folder in that same folder.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/json_text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {

// The programs on the tests' scaled clock (KIVO_TEST_TIME_SCALE, else ten times
// real time), and as installed, on real time. The simulator's delays (--loader-delay,
// --hold-ms) are in the clock's time: a test that must stop a phase in the middle
// slows it so that it still lasts about a second of real time.
struct BenchPrograms {
  const char* cli;
  const char* sim;
};
constexpr BenchPrograms kOnTestClock{KIVO_CLI_PATH, KIVO_SIM_PATH};
constexpr BenchPrograms kOnRealTime{KIVO_REAL_TIME_CLI_PATH, KIVO_REAL_TIME_SIM_PATH};
constexpr const char* kCliProgram = kOnTestClock.cli;

// The start-up target's names, as every message spells them.
inline const std::string kSensorName = "Brenta 22 Anemometer";
inline const std::string kUpdaterTitle = "Brenta 22 Anemometer Firmware Updater";
inline const std::string kTheUpdater = "The " + kUpdaterTitle;

// Generous bound for one run: the slowest (a loader gone silent) needs about 20 s.
constexpr int kRunTimeoutMs = 180000;

// What one kivobsl-cli run left behind.
struct CliRun {
  int exitCode = -1;  // -1: ended by a signal (or never finished)
  std::string out;
  std::string err;
  std::optional<Json> json;  // stdout as one JSON object, when it is one

  int Result() const { return json ? (*json).at("result").get<int>() : 0; }
  const Json& Reports() const { return (*json).at("reports"); }
  const Json& Questions() const { return (*json).at("questions"); }
};

// Stops a run from outside once its progress output shows `text` for the
// `count`th time, with `signal`.
struct StopAt {
  std::string text;
  int count = 1;
  int signal = SIGKILL;
};

class UpdateBench {
 public:
  explicit UpdateBench(std::vector<std::string> simArgs,
                       const BenchPrograms& programs = kOnTestClock)
      : programs_(programs) {
    std::filesystem::create_directories(RuntimeDir());
    std::vector<std::string> argv = {programs_.sim, "--state-file", StatePath()};
    argv.insert(argv.end(), simArgs.begin(), simArgs.end());
    sim_ = std::make_unique<ChildProcess>(argv, Environment(), false);
    if (!sim_->Started()) return;
    sim_->ReadUntil([](const std::string& out,
                       const std::string&) { return out.find('\n') != std::string::npos; },
                    10000);
    const std::string& out = sim_->Out();
    if (out.find('\n') != std::string::npos) port_ = out.substr(0, out.find('\n'));
  }

  // A simulator that does not end cleanly (a sanitizer's finding, a hang) fails the test.
  ~UpdateBench() {
    if (!sim_ || !sim_->Started()) return;
    sim_->Stop(SIGTERM, 5000);
    EXPECT_EQ(sim_->ExitCode(), 0) << "kivobsl-sim did not end cleanly";
  }

  // Empty when the simulator did not come up.
  const std::string& Port() const { return port_; }
  std::string DataDir() const { return dir_.File("data"); }
  std::string LogPath() const { return DataDir() + "/" + kUpdaterTitle + ".errors.txt"; }
  std::string SettingsPath(const std::string& target = kSensorName) const {
    return DataDir() + "/" + target + ".settings.txt";
  }
  // Captures of unfinished runs, and every capture the program archived.
  std::vector<std::string> UnfinishedCaptures() const { return Captures("unfinished"); }
  std::vector<std::string> ArchivedCaptures() const { return Captures("archive"); }
  // Where the simulator lists its line for port discovery under `name` (--name).
  std::string ListedLine(const std::string& name) const {
    return RuntimeDir() + "/kivobsl-sim/" + name;
  }
  std::string File(const std::string& name) const { return dir_.File(name); }

  // kivobsl-cli `args` (after "update --port PORT --data-dir DIR --json"), on the
  // simulator's line unless `port` names another.
  CliRun Update(const std::vector<std::string>& args, const std::string& port = {},
                const StopAt& stop = {}) {
    std::vector<std::string> argv = {programs_.cli, "update",  "--port", port.empty() ? port_ : port,
                                     "--data-dir", DataDir(), "--json"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, stop);
  }

  // A link that stands for one port of the computer: it leads to `bench`'s line,
  // as if that bench's sensor were plugged in there (made or moved).
  static void PlugInto(const std::string& link, const UpdateBench& bench) {
    std::error_code ignored;
    std::filesystem::remove(link, ignored);
    std::filesystem::create_symlink(bench.Port(), link);
  }

  // Any kivobsl-cli command line (for usage errors).
  CliRun Run(std::vector<std::string> argv, const StopAt& stop = {}) {
    if (argv.empty() || argv[0] != programs_.cli) argv.insert(argv.begin(), programs_.cli);
    ChildProcess cli(argv, Environment(), true);
    CliRun run;
    if (!cli.Started()) {
      ADD_FAILURE() << "kivobsl-cli did not start";
      return run;
    }
    if (!stop.text.empty()) {
      const bool seen = cli.ReadUntil(
          [&stop](const std::string&, const std::string& err) {
            return Occurrences(err, stop.text) >= stop.count;
          },
          kRunTimeoutMs);
      EXPECT_TRUE(seen) << "the run never showed \"" << stop.text << "\":\n" << cli.Err();
      cli.Signal(stop.signal);
    }
    EXPECT_TRUE(cli.Finish(kRunTimeoutMs)) << "kivobsl-cli did not finish:\n" << cli.Err();
    run.exitCode = cli.ExitCode();
    run.out = cli.Out();
    run.err = cli.Err();
    run.json = ParseJson(run.out);
    return run;
  }

  // The sensor's state as the simulator reports it on SIGUSR1.
  Json SensorState() {
    std::error_code ignored;
    std::filesystem::remove(StatePath(), ignored);
    sim_->Signal(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(StatePath())) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the simulator wrote no state";
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::optional<Json> state = ParseJson(ReadFile(StatePath()));
    EXPECT_TRUE(state.has_value()) << ReadFile(StatePath());
    return state.value_or(Json{});
  }

  // Asks for the state until `holds` is true of it (a signal just sent may not
  // have been handled yet); false after ten seconds.
  bool SensorStateBecomes(const std::function<bool(const Json&)>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds(SensorState())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  void SignalSimulator(int signal) { sim_->Signal(signal); }

  static int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++n;
    }
    return n;
  }

 private:
  std::vector<std::string> Captures(const std::string& folder) const {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(DataDir() + "/" + folder, ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 13 && name.substr(name.size() - 13) == ".settings.txt") {
        found.push_back(entry.path().string());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string RuntimeDir() const { return dir_.File("rt"); }
  std::string StatePath() const { return dir_.File("state.json"); }
  // Both programs see the folder's own runtime directory, so the simulator lists
  // its line there and the front end's port discovery finds only that line.
  std::vector<std::string> Environment() const { return {"XDG_RUNTIME_DIR=" + RuntimeDir()}; }

  BenchPrograms programs_;
  TempDir dir_;
  std::unique_ptr<ChildProcess> sim_;
  std::string port_;
};

}  // namespace kivo::test
