// The matrix's figures, its table of scenarios, and the same as JSON.
#pragma once

#include <string>
#include <vector>

#include "tools/interrupt_matrix/matrix_scenario.h"

namespace kivo::matrix {

struct Figures {
  int scenarios = 0;
  int recoveredPlain = 0;     // plain runs were enough (the interrupted run's success included)
  int recoveredAnswered = 0;  // plain runs, the saved settings confirmed by the user
  int neededRep = 0;
  int neededManual = 0;
  int neededDevicePowerCycle = 0;  // of those, a sensor power cycle was not enough
  int unrecovered = 0;
  int falseSuccessRuns = 0;  // runs that exited 0 without the new firmware or every setting
  int settingsLost = 0;      // scenarios whose sensor ended without its own settings
  int pointsNotReached = 0;  // scenarios whose point the update never came to
  int benchErrors = 0;
  // The promises: no false success, nothing lost, and every scenario really ran.
  bool Kept() const {
    return falseSuccessRuns == 0 && settingsLost == 0 && pointsNotReached == 0 && benchErrors == 0;
  }
  // Every scenario recovered by what a user does without help: re-runs, answering
  // the question about the saved settings.
  bool RecoveredByReRuns() const { return neededRep == 0 && neededManual == 0 && unrecovered == 0; }
};

Figures Count(const std::vector<ScenarioResult>& results);

// One line per scenario: point, method, each run's exit ("K" for a signal, "!"
// after an exit 0 that left the sensor short), outcome, final state.
std::string ScenarioLine(const ScenarioResult& result);
std::string TextReport(const std::vector<ScenarioResult>& results, const Figures& figures);
std::string JsonReport(const std::vector<ScenarioResult>& results, const Figures& figures);

}  // namespace kivo::matrix
