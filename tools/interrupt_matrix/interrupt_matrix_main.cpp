// kivo-interrupt-matrix: interrupts updates of a simulated sensor at many points
// in several ways, lets a user's re-runs recover them, and counts what happened.
//
//   kivo-interrupt-matrix [-j N] [--points A,B] [--methods M,N] [--representative]
//                         [--sim PATH] [--cli PATH] [--hold-ms MS] [--json] [--check]
//                         [--list]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/interrupt_matrix/matrix_points.h"
#include "tools/interrupt_matrix/matrix_report.h"
#include "tools/interrupt_matrix/matrix_scenario.h"

namespace kivo::matrix {
namespace {

const char kUsage[] =
    "usage: kivo-interrupt-matrix [options]\n"
    "  -j N                scenarios run side by side (default 2)\n"
    "  --points A,B        only points whose name, group or trigger contains A or B\n"
    "  --methods M,N       only these methods: kill, ctrl-c, power-cycle, silence\n"
    "  --representative    one scenario per phase group (what the test suite runs)\n"
    "  --sim PATH          kivobsl-sim (default: the one built beside this program)\n"
    "  --cli PATH          kivobsl-cli (default: the one built beside this program)\n"
    "  --hold-ms MS        how long the simulator holds the answer at a kill or Ctrl-C\n"
    "                      point (default 1500)\n"
    "  --json              the figures and every scenario as JSON on standard output\n"
    "  --check             exit 1 when a run exited 0 without the new firmware or every\n"
    "                      setting, a sensor lost its settings, or a point was not reached\n"
    "  --list              list the scenarios and stop\n"
    "Progress goes to standard error; the figures and the table to standard output.\n";

struct Options {
  int jobs = 2;
  std::vector<std::string> points, methods;
  bool representative = false, json = false, check = false, list = false;
  Programs programs{KIVO_SIM_DEFAULT, KIVO_CLI_DEFAULT};
  int holdMs = 1500;
};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

bool Parse(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *into = argv[++i];
      return true;
    };
    std::string v;
    if (a == "-j") {
      if (!value(&v)) return false;
      o->jobs = std::atoi(v.c_str());
      if (o->jobs < 1) {
        *error = "-j needs a number of 1 or more";
        return false;
      }
    } else if (a == "--points") {
      if (!value(&v)) return false;
      o->points = SplitList(v);
    } else if (a == "--methods") {
      if (!value(&v)) return false;
      o->methods = SplitList(v);
      for (const std::string& m : o->methods) {
        if (m != "kill" && m != "ctrl-c" && m != "power-cycle" && m != "silence") {
          *error = "unknown method \"" + m + "\"";
          return false;
        }
      }
    } else if (a == "--sim") {
      if (!value(&o->programs.sim)) return false;
    } else if (a == "--cli") {
      if (!value(&o->programs.cli)) return false;
    } else if (a == "--hold-ms") {
      if (!value(&v)) return false;
      o->holdMs = std::atoi(v.c_str());
    } else if (a == "--representative") {
      o->representative = true;
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--check") {
      o->check = true;
    } else if (a == "--list") {
      o->list = true;
    } else {
      *error = "unknown option \"" + a + "\"";
      return false;
    }
  }
  return true;
}

int Main(int argc, char** argv) {
  Options o;
  std::string error;
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!Parse(argc, argv, &o, &error)) {
    std::fprintf(stderr, "kivo-interrupt-matrix: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  const std::vector<Scenario> scenarios =
      o.representative ? RepresentativeScenarios() : SelectScenarios(o.points, o.methods);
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

  std::vector<ScenarioResult> results(scenarios.size());
  std::atomic<std::size_t> next{0};
  std::mutex progress;
  std::size_t finished = 0;
  auto worker = [&] {
    for (std::size_t i = next++; i < scenarios.size(); i = next++) {
      results[i] = RunScenario(scenarios[i], o.programs, o.holdMs);
      std::lock_guard<std::mutex> hold(progress);
      std::fprintf(stderr, "[%zu/%zu] %s\n", ++finished, scenarios.size(),
                   ScenarioLine(results[i]).c_str());
    }
  };
  std::vector<std::thread> workers;
  for (int j = 0; j < o.jobs; ++j) workers.emplace_back(worker);
  for (std::thread& t : workers) t.join();

  const Figures figures = Count(results);
  const std::string report = o.json ? JsonReport(results, figures) : TextReport(results, figures);
  std::fputs(report.c_str(), stdout);
  return o.check && !figures.Kept() ? 1 : 0;
}

}  // namespace
}  // namespace kivo::matrix

int main(int argc, char** argv) {
  return kivo::matrix::Main(argc, argv);
}
