/*
 * Runs one interruption scenario from start to end and records what the sensor looked like after
 * every run. RunScenario starts a fresh MatrixBench with the arguments from SimulatorArgs and
 * makes the interrupted run. It then escalates through the recovery steps until some run exits 0.
 * After each run, Check asks the bench for the sensor's state and compares its settings with the
 * values the simulator was started with. The report reads the result through RunKindName,
 * OutcomeName and Summary.
 */
#include "tools/interrupt_matrix/matrix_scenario.h"

#include <chrono>
#include <thread>

namespace kivo::matrix {
namespace {

// The sensor the matrix updates: its own address, serial number and both
// calibrations, firmware 1.05, type 92 (the updater's start-up target), so a run
// asks no question.
constexpr char kAddress[] = "3";
constexpr char kSerialNumber[] = "0451-22";
constexpr char kCalibration1[] = "1.0125 -0.42 37.5 0.0033";
constexpr char kCalibration2[] = "1 1.39619 2.03054 2.54573 2.9907";
constexpr int kType = 92;
// Up to three plain or answered re-runs follow the interrupted run before --rep is tried.
constexpr int kPlainReRuns = 3;

// A notify trigger marks the point in every scenario (its "hit" line tells that the
// point was reached); power cycle and silence act right after it, with nothing held.
std::vector<std::string> SimulatorArgs(const Scenario& s, int holdMs) {
  // Example: kKill at "frame:X@515" with holdMs 2000 ends with "--at frame:X@515=notify --hold-ms
  // 2000". A power cycle at the same point gets --hold-ms 0 and a second "--at
  // frame:X@515=power-cycle".
  std::vector<std::string> args = {"--sensor-version", "105",         "--address",
                                   kAddress,           "--sn",        kSerialNumber,
                                   "--cal1",           kCalibration1, "--cal2",
                                   kCalibration2,      "--at",        s.point.trigger + "=notify"};
  const bool interruptsTheUpdater = s.method == Method::kKill || s.method == Method::kCtrlC;
  args.insert(args.end(), {"--hold-ms", std::to_string(interruptsTheUpdater ? holdMs : 0)});
  if (s.method == Method::kPowerCycle)
    args.insert(args.end(), {"--at", s.point.trigger + "=power-cycle"});
  if (s.method == Method::kSilence) args.insert(args.end(), {"--at", s.point.trigger + "=silence"});
  return args;
}

// Without a state the check keeps its defaults, with read false, so Good() is false and any exit 0
// counts as a false success.
SensorCheck Check(MatrixBench& bench) {
  SensorCheck check;
  const std::optional<test::Json> state = bench.State();
  if (!state) return check;
  const test::Json& s = *state;
  check.read = true;
  check.version = s.at("version").get<int>();
  check.intact = s.at("firmwareIntact").get<bool>();
  check.loaderState = s.at("loaderState").get<std::string>();
  check.deviceMode = s.at("deviceMode").get<std::string>();
  // Collects each differing setting with its current value; for example, address "0" and an empty
  // serial number give "address='0' sn=''".
  auto compare = [&check](const char* name, const std::string& now, const std::string& before) {
    if (now != before)
      check.differences +=
          std::string(check.differences.empty() ? "" : " ") + name + "='" + now + "'";
  };
  compare("address", s.at("address").get<std::string>(), kAddress);
  compare("sn", s.at("sn").get<std::string>(), kSerialNumber);
  compare("cal1", s.at("calibration").get<std::string>(), kCalibration1);
  compare("cal2", s.at("calibration2").get<std::string>(), kCalibration2);
  // The simulator is started with no third calibration, so anything non-empty here counts as a
  // changed setting.
  compare("cal3", s.at("calibrationXO").get<std::string>(), "");
  compare("type", std::to_string(s.at("type").get<int>()), std::to_string(kType));
  check.settingsKept = check.differences.empty();
  return check;
}

}  // namespace

// The loader and the device appear only when they are away from "not running" and "prompt", which
// keeps a good line as short as "v107 intact, settings kept".
std::string SensorCheck::Summary() const {
  if (!read) return "no state";
  std::string text = "v" + std::to_string(version) + (intact ? " intact" : " damaged");
  text += settingsKept ? ", settings kept" : ", settings lost (" + differences + ")";
  if (loaderState != "not running") text += ", loader " + loaderState;
  if (deviceMode != "prompt") text += ", device in " + deviceMode;
  return text;
}

const char* RunKindName(RunKind kind) {
  switch (kind) {
    case RunKind::kInterrupted:
      return "interrupted";
    case RunKind::kPlain:
      return "plain";
    case RunKind::kAnswered:
      return "answered";
    case RunKind::kRep:
      return "rep";
    case RunKind::kAfterSensorPowerCycle:
      return "after sensor power cycle";
    case RunKind::kAfterDevicePowerCycle:
      return "after device power cycle";
  }
  return "";
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPlain:
      return "plain";
    case Outcome::kAnswered:
      return "answered";
    case Outcome::kRep:
      return "rep";
    case Outcome::kManual:
      return "manual";
    case Outcome::kUnrecovered:
      return "unrecovered";
  }
  return "";
}

int ScenarioResult::FalseSuccesses() const {
  int n = 0;
  for (const RunRecord& run : runs) n += run.FalseSuccess() ? 1 : 0;
  return n;
}

// A scenario makes at most seven runs: the interrupted one, three re-runs, one with --rep, and one
// after each power cycle.
ScenarioResult RunScenario(const Scenario& scenario, const Programs& programs, int holdMs) {
  ScenarioResult result;
  result.scenario = scenario;
  MatrixBench bench(programs, SimulatorArgs(scenario, holdMs));
  if (bench.Port().empty()) {
    result.error = "the simulator did not start";
    return result;
  }
  bool asked = false;  // the last run stopped to ask whether saved settings are the sensor's
  auto run = [&](RunKind kind, const std::vector<std::string>& extra,
                 const std::optional<Interrupt>& interrupt = std::nullopt) {
    const CliOutcome cli = bench.Update(extra, interrupt);
    if (interrupt) {
      // Only the interrupted run of a kill or Ctrl-C scenario passes an interrupt, so this is the
      // only place that sets pointReached for them.
      result.pointReached = cli.hit;
      // The simulator still holds its answer: a user does not re-run that fast either.
      if (cli.hit) {
        // Waits out the simulator's hold on the scaled clock, plus 100 ms; for example, holdMs
        // 3000 at time scale 10 sleeps 400 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs / programs.timeScale + 100));
      }
    }
    result.runs.push_back({kind, cli.exitCode, Check(bench)});
    // Recomputed after every run, so only the run just made decides whether the next re-run gets
    // --yes.
    asked = cli.out.find("\"result\":-154") != std::string::npos;
    return cli.exitCode == 0;
  };

  // The interrupted run.
  std::optional<Interrupt> interrupt;
  if (scenario.method == Method::kKill) interrupt = Interrupt{scenario.point.trigger, SIGKILL};
  if (scenario.method == Method::kCtrlC) interrupt = Interrupt{scenario.point.trigger, SIGINT};
  bool done = run(RunKind::kInterrupted, {}, interrupt);
  // Power cycle and silence use no interrupt, so whether the point was reached is read from the
  // simulator's output after the run.
  if (!interrupt) result.pointReached = bench.Printed("hit " + scenario.point.trigger + "\n");
  // A silent loader leaves the sensor hung, so the sensor is power-cycled before any re-run.
  if (!done && scenario.method == Method::kSilence) bench.Signal(SIGHUP);

  Outcome outcome = Outcome::kPlain;
  // After a run that asked, the next re-run answers with --yes and the outcome becomes answered.
  // The outcome stays answered even if a later run asks nothing.
  for (int i = 0; i < kPlainReRuns && !done; ++i) {
    if (asked) {
      outcome = Outcome::kAnswered;
      done = run(RunKind::kAnswered, {"--yes"});
    } else {
      done = run(RunKind::kPlain, {});
    }
  }
  if (!done) {
    outcome = Outcome::kRep;
    done = run(RunKind::kRep, {"--rep", "--yes"});
  }
  // From here on the outcome is manual whether the sensor or the device power cycle succeeds;
  // Count tells the two apart by the kind of the last run.
  if (!done) {
    outcome = Outcome::kManual;
    bench.Signal(SIGHUP);
    done = run(RunKind::kAfterSensorPowerCycle, {});
  }
  if (!done) {
    bench.Signal(SIGUSR2);
    done = run(RunKind::kAfterDevicePowerCycle, {});
  }
  // An interrupted run that succeeds leaves the outcome plain with a single run.
  result.outcome = done ? outcome : Outcome::kUnrecovered;
  return result;
}

}  // namespace kivo::matrix
