// One scenario of the matrix: an update interrupted at a point by a method, then
// recovered the way a user would, with the sensor's state checked after each run.
//
// Recovery: plain re-runs ("kivobsl-cli update --port PORT --data-dir SAME --json",
// no --rep, no --yes, no terminal), up to three, until one exits 0. A sensor that
// cannot tell its serial number makes a plain run stop with the question whether the
// saved settings are its own; the user, whose sensor it is, answers OK: the next
// re-run is given --yes (an answered run). Else one run
// with "--rep --yes"; else the user power-cycles the sensor and runs plainly again;
// else the user power-cycles the communication device (and so the sensor) and runs
// plainly once more. After a loader gone silent the user power-cycles the sensor
// once before re-running: the only remedy for a hung sensor, part of that scenario.
#pragma once

#include <string>
#include <vector>

#include "tools/interrupt_matrix/matrix_bench.h"
#include "tools/interrupt_matrix/matrix_points.h"

namespace kivo::matrix {

// The sensor as the matrix looks at it.
struct SensorCheck {
  bool read = false;  // the simulator gave its state
  int version = 0;
  bool intact = false;        // the flash passes the image's self-check
  bool settingsKept = false;  // address, serial number, calibrations and type as before
  std::string loaderState;
  std::string deviceMode;
  std::string differences;  // the settings that differ, "address=0 sn=''"
  bool NewFirmware() const { return version == 107 && intact; }
  bool Good() const { return read && NewFirmware() && settingsKept; }
  std::string Summary() const;
};

enum class RunKind {
  kInterrupted,
  kPlain,
  kAnswered,  // a plain run with the question about the saved settings answered OK
  kRep,
  kAfterSensorPowerCycle,
  kAfterDevicePowerCycle
};
const char* RunKindName(RunKind kind);

struct RunRecord {
  RunKind kind;
  int exitCode = -1;  // -1: ended by a signal
  SensorCheck after;
  // Exit 0 while the sensor lacks the new firmware or one of its settings.
  bool FalseSuccess() const { return exitCode == 0 && !after.Good(); }
};

enum class Outcome {
  kPlain,        // ended well with plain runs only (the interrupted run's success included)
  kAnswered,     // plain runs, once the user confirmed the saved settings as the sensor's
  kRep,          // needed --rep
  kManual,       // needed the user to power-cycle something
  kUnrecovered,  // nothing brought it to a successful run
};
const char* OutcomeName(Outcome outcome);

struct ScenarioResult {
  Scenario scenario;
  bool pointReached = false;
  std::vector<RunRecord> runs;
  Outcome outcome = Outcome::kUnrecovered;
  std::string error;  // the bench itself failed
  bool SettingsLost() const { return runs.empty() || !runs.back().after.settingsKept; }
  int FalseSuccesses() const;
};

// Runs `scenario` on a fresh simulated sensor; `holdMs` is how long the simulator
// holds the answer at a kill or Ctrl-C point.
ScenarioResult RunScenario(const Scenario& scenario, const Programs& programs, int holdMs);

}  // namespace kivo::matrix
