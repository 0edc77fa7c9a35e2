// kivo-interrupt-matrix: interrupts updates of a simulated sensor at many points
// in several ways, lets a user's re-runs recover them, and counts what happened.
//
//   kivo-interrupt-matrix [-j N] [--points A,B] [--methods M,N] [--representative]
//                         [--sim PATH] [--cli PATH] [--time-scale N | --real-time]
//                         [--hold-ms MS] [--json] [--check] [--check-recovery] [--list]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/interrupt_matrix/matrix_points.h"
#include "tools/interrupt_matrix/matrix_report.h"
#include "tools/interrupt_matrix/matrix_scenario.h"

namespace kivo::matrix {
namespace {

// Appended by CLI11 to the --help text.
const char kFooter[] =
    "Progress goes to standard error; the figures and the table to standard output.";

struct Options {
  int jobs = 2;
  std::vector<std::string> points, methods;
  bool representative = false, json = false, check = false, checkRecovery = false, list = false,
       realTime = false;
  // Simulator, CLI and time scale. The two programs default to the builds on the tests' clock, run
  // ten times faster than real time.
  Programs programs{KIVO_SIM_DEFAULT, KIVO_CLI_DEFAULT, 10};
  int holdMs = 1500;
};

// The command line through CLI11: 0 to go on, else the exit status (help: 0 after
// printing it, a refused line: 2 after saying why).
std::optional<int> Parse(int argc, char** argv, Options* o) {
  // The second argument is the description shown by --help and the third is the program's name.
  CLI::App app(
      "kivo-interrupt-matrix: interrupts updates of a simulated sensor at many "
      "points in several ways and counts how a user's re-runs recover them",
      "kivo-interrupt-matrix");
  app.footer(kFooter);
  app.add_option("-j", o->jobs, "scenarios run side by side (default 2)")
      ->type_name("N")
      ->check(CLI::Range(1, 64));
  app.add_option("--points", o->points,
                 "only points whose name, group or trigger contains one of these")
      ->type_name("A,B")
      ->delimiter(',');
  // Built from AllMethods, so --methods accepts exactly the names MethodName produces.
  std::vector<std::string> methodNames;
  for (Method m : AllMethods()) methodNames.push_back(MethodName(m));
  app.add_option("--methods", o->methods, "only these methods")
      ->type_name("M,N")
      ->delimiter(',')
      ->check(CLI::IsMember(methodNames));
  app.add_flag("--representative", o->representative,
               "one scenario per phase group (what the test suite runs)");
  app.add_option("--sim", o->programs.sim,
                 "kivobsl-sim (default: the one built on the tests' clock)")
      ->type_name("PATH");
  app.add_option("--cli", o->programs.cli,
                 "kivobsl-cli (default: the one built on the tests' clock)")
      ->type_name("PATH");
  // Kept as a pointer so --real-time can exclude it: giving both is a parse error.
  CLI::Option* scale =
      app.add_option("--time-scale", o->programs.timeScale,
                     "how many times faster than real time the programs on the tests' clock "
                     "run (default 10)")
          ->type_name("N")
          ->check(CLI::Range(1, 100));
  app.add_flag("--real-time", o->realTime,
               "run kivobsl-sim and kivobsl-cli as installed, on real time (about ten times "
               "slower)")
      ->excludes(scale);
  app.add_option("--hold-ms", o->holdMs,
                 "how long the simulator holds the answer at a kill or Ctrl-C point (default 1500)")
      ->type_name("MS")
      ->check(CLI::Range(0, 3600000));
  app.add_flag("--json", o->json, "the figures and every scenario as JSON on standard output");
  app.add_flag("--check", o->check,
               "exit 1 when a run exited 0 without the new firmware or every setting, a sensor "
               "lost its settings, or a point was not reached");
  app.add_flag("--check-recovery", o->checkRecovery,
               "as --check, and also exit 1 when a scenario needed --rep, a power cycle or was "
               "never recovered");
  app.add_flag("--list", o->list, "list the scenarios and stop");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& refused) {
    std::fprintf(stderr,
                 "kivo-interrupt-matrix: %s\nRun 'kivo-interrupt-matrix --help' for the "
                 "options.\n",
                 refused.what());
    return 2;
  }
  // Runs after parsing, so count() tells whether the user gave --sim or --cli. Only paths the user
  // left at their defaults are swapped for the installed programs, and the scale is forced to 1.
  if (o->realTime) {
    if (app.count("--sim") == 0) o->programs.sim = KIVO_REAL_TIME_SIM;
    if (app.count("--cli") == 0) o->programs.cli = KIVO_REAL_TIME_CLI;
    o->programs.timeScale = 1;
  }
  return std::nullopt;
}

int Main(int argc, char** argv) {
  Options o;
  if (const std::optional<int> status = Parse(argc, argv, &o)) return *status;
  // --representative ignores --points and --methods.
  const std::vector<Scenario> scenarios =
      o.representative ? RepresentativeScenarios() : SelectScenarios(o.points, o.methods);
  // Checked before --list, so a listing that matches nothing also exits 2.
  if (scenarios.empty()) {
    std::fprintf(stderr, "kivo-interrupt-matrix: no scenario matches\n");
    return 2;
  }
  if (o.list) {
    for (const Scenario& s : scenarios) {
      std::printf("%-24s %-13s %s\n", s.point.name.c_str(), MethodName(s.method),
                  s.point.trigger.c_str());
    }
    return 0;
  }

  // Sized up front and indexed by scenario, so the report follows scenario order whatever order
  // the workers finish in. Each slot is written by one thread only.
  std::vector<ScenarioResult> results(scenarios.size());
  std::atomic<std::size_t> next{0};
  std::mutex progress;
  std::size_t finished = 0;
  auto worker = [&] {
    // The atomic counter hands out each index once across all workers. For example, with -j 2 and
    // three scenarios one worker may take 0 and 2 and the other 1. A worker stops at the first
    // index past the end, and surplus increments do no harm.
    for (std::size_t i = next++; i < scenarios.size(); i = next++) {
      results[i] = RunScenario(scenarios[i], o.programs, o.holdMs);
      // The lock is taken only after the scenario has run, so scenarios overlap and only the
      // counter and the progress line are serialized. "[3/5]" counts completions, not scenario
      // indexes.
      std::lock_guard<std::mutex> hold(progress);
      std::fprintf(stderr, "[%zu/%zu] %s\n", ++finished, scenarios.size(),
                   ScenarioLine(results[i]).c_str());
    }
  };
  std::vector<std::thread> workers;
  // Starts exactly -j threads even when there are fewer scenarios; the extras find no index and
  // end at once.
  for (int j = 0; j < o.jobs; ++j) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();

  // Counted after every join, so all results have been written.
  const Figures figures = Count(results);
  const std::string report = o.json ? JsonReport(results, figures) : TextReport(results, figures);
  std::fputs(report.c_str(), stdout);
  // Without --check or --check-recovery the status is 0 whatever the figures show. Both flags
  // require Kept(), and --check-recovery also requires RecoveredByReRuns().
  if ((o.check || o.checkRecovery) && !figures.Kept()) return 1;
  return o.checkRecovery && !figures.RecoveredByReRuns() ? 1 : 0;
}

}  // namespace
}  // namespace kivo::matrix

int main(int argc, char** argv) {
  return kivo::matrix::Main(argc, argv);
}
