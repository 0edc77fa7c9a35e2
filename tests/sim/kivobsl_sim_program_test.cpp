// kivobsl-sim as a program: the signals that power-cycle the sensor and the
// device, the state file with the device's mode, and a notify trigger's line on
// standard output while the answer is held back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_dir.h"
#include "transport/serial_port.h"

namespace kivo::test {
namespace {

class SimProgramTest : public testing::Test {
 protected:
  void Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {KIVO_SIM_PATH, "--state-file", State()};
    argv.insert(argv.end(), args.begin(), args.end());
    sim_ = std::make_unique<ChildProcess>(
        argv, std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir_.Path()}, false);
    ASSERT_TRUE(sim_->Started());
    ASSERT_TRUE(
        sim_->ReadUntil([](const std::string& out,
                           const std::string&) { return out.find('\n') != std::string::npos; },
                        10000));
    const std::string line = sim_->Out().substr(0, sim_->Out().find('\n'));
    ASSERT_GE(DSOpen(port_, line.c_str(), 9600), 0);
  }
  void TearDown() override {
    DSClose(port_);
    if (sim_) sim_->Stop(SIGTERM, 5000);
  }

  std::string State() const { return dir_.File("state.json"); }

  // The state the simulator writes on SIGUSR1.
  std::string StateNow() {
    std::filesystem::remove(State());
    sim_->Signal(SIGUSR1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(State()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(State());
  }
  // Whether the state comes to hold every member of `expected` (a signal just sent is
  // handled in its own time, not necessarily before the SIGUSR1 that follows it).
  bool StateShows(const std::vector<std::pair<std::string, std::string>>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const std::string state = StateNow();
      const std::optional<Json> json = ParseJson(state);
      bool all = json.has_value();
      for (const auto& [key, value] : expected) {
        all = all && json->contains(key) && (*json)[key] == value;
      }
      if (all) return true;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << state;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Write(const std::string& text) {
    int written = 0;
    ASSERT_EQ(DSWrite(port_, text.data(), static_cast<int>(text.size()), &written),
              static_cast<int>(text.size()));
  }
  // Whatever arrives up to `terminator`.
  std::string Answer(char terminator) {
    std::string all;
    if (DSWait(port_, 5000, terminator) <= 0) return all;
    char buffer[256];
    int count = 0;
    DSRead(port_, buffer, sizeof buffer, &count);
    return std::string(buffer, static_cast<std::size_t>(count));
  }

  TempDir dir_;
  std::unique_ptr<ChildProcess> sim_;
  SerialPort port_;
};

TEST_F(SimProgramTest, SignalsRestartTheSensorAndTheDevice) {
  Start({"--device-mode", "passthrough"});
  EXPECT_TRUE(StateShows({{"deviceMode", "pass-through"}}));
  Write("?B!");
  EXPECT_EQ(Answer('\n'), "0\r\n");
  EXPECT_TRUE(StateShows({{"loaderState", "waiting for a connection"}}));
  // The sensor alone: its firmware is intact, so it runs it again.
  sim_->Signal(SIGHUP);
  EXPECT_TRUE(StateShows({{"loaderState", "not running"}, {"deviceMode", "pass-through"}}));

  Write("?B!]");
  EXPECT_EQ(Answer('\n'), "0\r\n");
  EXPECT_TRUE(StateShows({{"deviceMode", "bridge"}}));
  // The device, and with it the sensor on its bus.
  sim_->Signal(SIGUSR2);
  EXPECT_TRUE(StateShows({{"deviceMode", "prompt"}, {"loaderState", "not running"}}));
  Write("get -ver\r");
  EXPECT_EQ(Answer('>'), "\rQK 2.10\r>");
}

TEST_F(SimProgramTest, NotifyPrintsItsLineBeforeTheHeldAnswer) {
  Start({"--at", "dev:get -batt=notify", "--hold-ms", "300"});
  Write("get -batt\r");
  EXPECT_TRUE(sim_->ReadUntil(
      [](const std::string& out, const std::string&) {
        return out.find("\nhit dev:get -batt\n") != std::string::npos;
      },
      5000))
      << sim_->Out();
  EXPECT_EQ(Answer('>'), "\r87\r>");
}

// The command line: help and version on standard output, a refusal in one line with
// where the options are listed, before any line is made.
TEST(SimProgramCommandLine, HelpVersionAndRefusals) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: kivobsl-sim [OPTIONS]", ""},
      {{"--version"}, 0, "kivobsl-sim ", ""},
      {{"--pase"}, 2, "",
       "kivobsl-sim: unknown option \"--pase\"; did you mean --pace?\n"
       "Run 'kivobsl-sim --help' for the options.\n"},
      {{"--hold-ms", "soon"}, 2, "", "kivobsl-sim: --hold-ms needs a whole number, not \"soon\"\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {KIVO_SIM_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess sim(argv, {}, true);
    ASSERT_TRUE(sim.Finish(10000)) << c.args[0];
    EXPECT_EQ(sim.ExitCode(), c.exitCode) << c.args[0] << sim.Err();
    EXPECT_NE(sim.Out().find(c.out), std::string::npos) << sim.Out();
    EXPECT_EQ(sim.Err().rfind(c.err, 0), 0u) << sim.Err();
    if (c.exitCode != 0) {
      EXPECT_TRUE(sim.Out().empty()) << sim.Out();
    }
  }
}

}  // namespace
}  // namespace kivo::test
