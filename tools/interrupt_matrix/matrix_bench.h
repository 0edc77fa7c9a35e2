// One simulated sensor for one scenario: kivobsl-sim started in a folder of its own,
// kivobsl-cli runs against its line with their data folder there, the simulator's
// signals, and the sensor's state read back after each run.
#pragma once

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/json_text.h"
#include "tests/support/child_process.h"

namespace kivo::matrix {

struct Programs {
  std::string sim;
  std::string cli;
  // How much faster than real time the programs run: they read it from
  // KIVO_TEST_TIME_SCALE when they are the tests' builds on the scaled clock, and
  // run on real time (1) when they are the programs as installed.
  int timeScale = 1;
};

// The updater stopped from outside once the simulator printed "hit <trigger>".
struct Interrupt {
  std::string trigger;
  int signal = SIGKILL;
};

struct CliOutcome {
  int exitCode = -1;     // -1: ended by a signal
  bool hit = false;      // the interrupt's trigger was reached
  std::string out, err;  // the updater's output, for a look when something is odd
};

class MatrixBench {
 public:
  // `simArgs` after the options the bench sets itself (--state-file).
  MatrixBench(const Programs& programs, const std::vector<std::string>& simArgs);
  ~MatrixBench();
  MatrixBench(const MatrixBench&) = delete;
  MatrixBench& operator=(const MatrixBench&) = delete;

  // Empty when the simulator did not come up.
  const std::string& Port() const { return port_; }

  // "kivobsl-cli update --port PORT --data-dir DIR --json" plus `extra`, standard
  // input not a terminal; stopped with a signal when `interrupt` is met.
  CliOutcome Update(const std::vector<std::string>& extra,
                    const std::optional<Interrupt>& interrupt = std::nullopt);

  // The sensor's state as the simulator writes it on SIGUSR1; nullopt when none came.
  std::optional<test::Json> State();
  // Whether the simulator has printed `text` on its standard output.
  bool Printed(const std::string& text);
  // SIGHUP (the sensor) or SIGUSR2 (the device and its sensor).
  void Signal(int signal);

 private:
  std::string File(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> Environment() const;

  Programs programs_;
  std::string dir_;
  std::unique_ptr<test::ChildProcess> sim_;
  std::string port_;
};

}  // namespace kivo::matrix
