// Where the interruption matrix interrupts an update, and how.
#pragma once

#include <string>
#include <vector>

namespace kivo::matrix {

// One moment of an update, as the simulator's trigger that marks it.
struct MatrixPoint {
  std::string name;     // short, for the table: "main erase middle"
  std::string group;    // phase group: "connect", "capture", ...
  std::string trigger;  // kivobsl-sim's TRIGGER: "frame:X@515"
};

enum class Method {
  kKill,        // SIGKILL to the updater when the point is reached
  kCtrlC,       // SIGINT to the updater when the point is reached
  kPowerCycle,  // the sensor restarts at the point
  kSilence,     // the sensor's loader stops answering at the point
};

struct Scenario {
  MatrixPoint point;
  Method method;
};

// Every point, in the order an update reaches them.
const std::vector<MatrixPoint>& AllPoints();
const std::vector<Method>& AllMethods();
const char* MethodName(Method method);

// The small set the test suite runs: one scenario per phase group.
std::vector<Scenario> RepresentativeScenarios();

// Points x methods, keeping those whose point name, group or trigger contains one
// of `pointFilters` and whose method is named in `methodFilters` (empty: all).
std::vector<Scenario> SelectScenarios(const std::vector<std::string>& pointFilters,
                                      const std::vector<std::string>& methodFilters);

}  // namespace kivo::matrix
