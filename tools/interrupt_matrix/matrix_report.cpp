/*
 * Turns a list of scenario results into summary figures and two reports. Count tallies the
 * outcomes once, and the caller passes the same Figures to TextReport and to JsonReport.
 * TextReport gives a fixed-width table followed by the totals, and JsonReport gives the same
 * totals plus each run's sensor check. Results keep the order they were given in: nothing is
 * sorted or merged.
 */
#include "tools/interrupt_matrix/matrix_report.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace kivo::matrix {
namespace {

// Pads with spaces but never truncates, so a 30-character point name pushes the rest of its row 6
// columns to the right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// Builds the exits column from the runs in order, separated by spaces. Interrupted and plain runs
// get no letter, so a run killed by a signal, a plain run exiting 1 and a --rep run exiting 0 read
// "K 1 r0".
std::string Exits(const ScenarioResult& r) {
  std::string text;
  for (const RunRecord& run : r.runs) {
    if (!text.empty()) text += ' ';
    if (run.kind == RunKind::kAnswered) text += 'a';
    if (run.kind == RunKind::kRep) text += 'r';
    if (run.kind == RunKind::kAfterSensorPowerCycle) text += 's';
    if (run.kind == RunKind::kAfterDevicePowerCycle) text += 'd';
    text += run.exitCode < 0 ? "K" : std::to_string(run.exitCode);
    if (run.FalseSuccess()) text += '!';
  }
  return text;
}

// A bench error replaces the outcome, because RunScenario sets the error before any run is made.
std::string OutcomeText(const ScenarioResult& r) {
  if (!r.error.empty()) return "bench error: " + r.error;
  std::string text = OutcomeName(r.outcome);
  if (!r.pointReached) text += " (point not reached)";
  return text;
}

}  // namespace

// Each result adds to exactly one outcome counter, or else to benchErrors, which leaves it out of
// every other tally. The false-success, settings-lost and not-reached figures are added on top of
// the outcome, so one scenario can count in several of them.
Figures Count(const std::vector<ScenarioResult>& results) {
  Figures f;
  for (const ScenarioResult& r : results) {
    ++f.scenarios;
    if (!r.error.empty()) {
      ++f.benchErrors;
      continue;
    }
    switch (r.outcome) {
      case Outcome::kPlain:
        ++f.recoveredPlain;
        break;
      case Outcome::kAnswered:
        ++f.recoveredAnswered;
        break;
      case Outcome::kRep:
        ++f.neededRep;
        break;
      case Outcome::kManual:
        ++f.neededManual;
        // A manual outcome always has runs, so back() is valid. If the last run is the device
        // power-cycle run, the sensor power cycle alone did not bring the sensor back.
        if (r.runs.back().kind == RunKind::kAfterDevicePowerCycle) ++f.neededDevicePowerCycle;
        break;
      case Outcome::kUnrecovered:
        ++f.unrecovered;
        break;
    }
    // Counts runs, not scenarios, so a scenario with two false successes adds 2.
    f.falseSuccessRuns += r.FalseSuccesses();
    f.settingsLost += r.SettingsLost() ? 1 : 0;
    f.pointsNotReached += r.pointReached ? 0 : 1;
  }
  return f;
}

// The widths of 24, 13, 20 and 14 must match the header in TextReport. The final state comes from
// the last run's check, or is "-" when there was no run.
std::string ScenarioLine(const ScenarioResult& r) {
  return Padded(r.scenario.point.name, 24) + Padded(MethodName(r.scenario.method), 13) +
         Padded(Exits(r), 20) + Padded(OutcomeText(r), 14) +
         (r.runs.empty() ? std::string("-") : r.runs.back().after.Summary());
}

std::string TextReport(const std::vector<ScenarioResult>& results, const Figures& f) {
  std::string text = Padded("point", 24) + Padded("method", 13) + Padded("exits", 20) +
                     Padded("outcome", 14) + "final state\n";
  for (const ScenarioResult& r : results) text += ScenarioLine(r) + "\n";
  // All the totals are formatted in one call, and the arguments follow the order of the lines. A
  // new figure needs both its line and its argument added at the same position.
  char figures[1024];
  std::snprintf(figures, sizeof figures,
                "\nexits: the interrupted run, then each re-run (a with the saved settings "
                "confirmed (--yes), r with --rep --yes, s after a "
                "sensor power cycle,\nd after a device power cycle); K ended by a signal, ! "
                "exit 0 without the new firmware or every setting\n"
                "scenarios run                                         %d\n"
                "recovered by plain re-runs                            %d\n"
                "recovered once the saved settings were confirmed      %d\n"
                "needed --rep                                          %d\n"
                "needed anything manual                                %d\n"
                "  of those, needing the device power-cycled          %d\n"
                "never recovered                                       %d\n"
                "runs exiting 0 without new firmware or settings       %d (must be 0)\n"
                "scenarios that ended with settings lost               %d (must be 0)\n"
                "scenarios whose point was never reached               %d\n",
                f.scenarios, f.recoveredPlain, f.recoveredAnswered, f.neededRep, f.neededManual,
                f.neededDevicePowerCycle, f.unrecovered, f.falseSuccessRuns, f.settingsLost,
                f.pointsNotReached);
  text += figures;
  // Printed only when the count is nonzero, so a normal report has no bench line.
  if (f.benchErrors > 0)
    text += "scenarios the bench could not run " + std::to_string(f.benchErrors) + "\n";
  return text;
}

// ordered_json keeps keys in insertion order, so the figures come first and the rows last.
std::string JsonReport(const std::vector<ScenarioResult>& results, const Figures& f) {
  using Json = nlohmann::ordered_json;
  Json rows = Json::array();
  for (const ScenarioResult& r : results) {
    Json runs = Json::array();
    for (const RunRecord& run : r.runs) {
      const SensorCheck& s = run.after;
      runs.push_back({{"kind", RunKindName(run.kind)},
                      {"exit", run.exitCode},
                      {"falseSuccess", run.FalseSuccess()},
                      {"sensor",
                       {{"version", s.version},
                        {"firmwareIntact", s.intact},
                        {"settingsKept", s.settingsKept},
                        {"differences", s.differences},
                        {"loaderState", s.loaderState},
                        {"deviceMode", s.deviceMode}}}});
    }
    // A bench error shows as "bench error" in place of the outcome name, matching the text table.
    rows.push_back({{"point", r.scenario.point.name},
                    {"group", r.scenario.point.group},
                    {"trigger", r.scenario.point.trigger},
                    {"method", MethodName(r.scenario.method)},
                    {"pointReached", r.pointReached},
                    {"outcome", r.error.empty() ? OutcomeName(r.outcome) : "bench error"},
                    {"settingsLost", r.SettingsLost()},
                    {"runs", runs}});
  }
  const Json json = {{"scenarios", f.scenarios},
                     {"recoveredByPlainReRuns", f.recoveredPlain},
                     {"recoveredOnceConfirmed", f.recoveredAnswered},
                     {"neededRep", f.neededRep},
                     {"neededManual", f.neededManual},
                     {"neededDevicePowerCycle", f.neededDevicePowerCycle},
                     {"unrecovered", f.unrecovered},
                     {"exit0WithoutFirmwareOrSettings", f.falseSuccessRuns},
                     {"settingsLost", f.settingsLost},
                     {"pointsNotReached", f.pointsNotReached},
                     {"benchErrors", f.benchErrors},
                     {"rows", rows}};
  // dump(-1) writes one compact line. The replace handler swaps out invalid UTF-8 in strings from
  // the simulator's state instead of throwing.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kivo::matrix
