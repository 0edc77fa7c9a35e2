/*
 * Defines the fixed catalogue of interruption points and methods and turns them into lists of
 * scenarios. AllPoints and AllMethods build their tables once, on first call, and hand out
 * references to the same static vectors. SelectScenarios crosses the filtered points with the
 * filtered methods, with points in table order on the outside and methods on the inside.
 * RepresentativeScenarios picks six fixed pairs by looking points up by name.
 */
#include "tools/interrupt_matrix/matrix_points.h"

#include <algorithm>

namespace kivo::matrix {

// Counts from the stand-in image and the digital sensor's memory map: 4 INFO
// segments, then 1021 main segments (0x8000 up to 0x88000 without the loader's
// area; X@66 is the first one above it); the image goes up in 168 data frames in
// 4 sections. Control characters: the first "]" follows the hand-off, the first
// "[" opens the capture, the second "[" follows the restart, the first "`" ends a
// run that found no waiting loader.
const std::vector<MatrixPoint>& AllPoints() {
  // The table has 41 entries, so a selection with no filters gives 41 × 4 = 164 scenarios. The
  // header promises update order, so a new point belongs where the update reaches it. Each trigger
  // goes to the simulator exactly as written.
  static const std::vector<MatrixPoint> points = {
      {"connect", "connect", "dev:get -ver"},
      {"hardware revision", "connect", "dev:get -hver"},
      {"battery", "connect", "dev:get -batt"},
      {"loader check", "connect", "ctl:]"},
      {"capture start", "capture", "ctl:["},
      {"read identification", "capture", "sdi:?I!"},
      {"read type", "capture", "sdi:?X8!"},
      {"read serial number", "capture", "sdi:?X#!"},
      {"attention", "capture", "sdi:?!"},
      {"read calibration 1", "capture", "sdi:?X4!"},
      {"read calibration 2", "capture", "sdi:?Xa!"},
      {"loader start", "loader start", "sdi:?B!"},
      {"attach", "loader start", "frame:P"},
      {"INFO erase 1", "INFO erase", "frame:X@1"},
      {"INFO erase 2", "INFO erase", "frame:X@2"},
      {"INFO erase 3", "INFO erase", "frame:X@3"},
      {"INFO erase 4", "INFO erase", "frame:X@4"},
      {"main erase first", "main erase", "frame:X@5"},
      {"main erase early", "main erase", "frame:X@66"},
      {"main erase middle", "main erase", "frame:X@515"},
      {"main erase late", "main erase", "frame:X@1000"},
      {"main erase last", "main erase", "frame:X@1025"},
      {"upload address", "upload", "frame:@@1"},
      {"upload first", "upload", "frame:W@1"},
      {"upload early", "upload", "frame:W@2"},
      {"upload early 2", "upload", "frame:W@40"},
      {"upload middle", "upload", "frame:W@84"},
      {"upload section 2", "upload", "frame:@@2"},
      {"upload late", "upload", "frame:W@130"},
      {"upload constants", "upload", "frame:@@3"},
      {"upload top section", "upload", "frame:@@4"},
      {"upload last", "upload", "frame:W@168"},
      {"vectors", "vectors", "frame:V"},
      {"restart", "restart", "ctl:[@2"},
      {"post-check", "post-check", "sdi:?post!"},
      {"restore serial number", "restore", "sdi:?X#0451"},
      {"restore address", "restore", "sdi:0A3"},
      {"restore calibration 1", "restore", "sdi:?X5"},
      {"restore calibration 2", "restore", "sdi:?Xb"},
      {"restore type", "restore", "sdi:?X9"},
      {"finish", "finish", "ctl:`"},
  };
  return points;
}

// The four methods appear in declaration order, and that order sets the order of the methods
// within each point's scenarios.
const std::vector<Method>& AllMethods() {
  static const std::vector<Method> methods = {Method::kKill, Method::kCtrlC, Method::kPowerCycle,
                                              Method::kSilence};
  return methods;
}

// These names serve both the report and the method filters, which compare whole names, so renaming
// one changes what users must type.
const char* MethodName(Method method) {
  switch (method) {
    case Method::kKill:
      return "kill";
    case Method::kCtrlC:
      return "ctrl-c";
    case Method::kPowerCycle:
      return "power-cycle";
    case Method::kSilence:
      return "silence";
  }
  // Reached only for a value outside the four enumerators; such a method then shows as an empty
  // name.
  return "";
}

namespace {

// Looks a point up by exact name, and the name must be one in AllPoints; every literal that
// RepresentativeScenarios passes is. The reference points into the static table, which lives for
// the whole program.
const MatrixPoint& Point(const std::string& name) {
  const std::vector<MatrixPoint>& points = AllPoints();
  return *std::find_if(points.begin(), points.end(),
                       [&name](const MatrixPoint& p) { return p.name == name; });
}

// A plain, case-sensitive substring test, so "Erase" does not match "INFO erase 1".
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// Six fixed pairs for quick runs, and each of the four methods appears in at least one of them.
std::vector<Scenario> RepresentativeScenarios() {
  return {
      {Point("read calibration 1"), Method::kKill},
      {Point("INFO erase 2"), Method::kPowerCycle},
      {Point("main erase middle"), Method::kSilence},
      {Point("upload middle"), Method::kKill},
      {Point("vectors"), Method::kPowerCycle},
      {Point("restore calibration 1"), Method::kCtrlC},
  };
}

// Example: pointFilters {"erase"} keeps the four INFO and five main erase points, and with
// methodFilters {"kill", "silence"} that gives 9 × 2 = 18 scenarios. A point that matches several
// filters is still added only once.
std::vector<Scenario> SelectScenarios(const std::vector<std::string>& pointFilters,
                                      const std::vector<std::string>& methodFilters) {
  std::vector<Scenario> scenarios;
  for (const MatrixPoint& point : AllPoints()) {
    // A point is kept if any filter is a substring of its name, group or trigger; "frame:X@", for
    // example, selects every erase point through its trigger.
    const bool pointWanted =
        pointFilters.empty() ||
        std::any_of(pointFilters.begin(), pointFilters.end(), [&point](const std::string& f) {
          return Contains(point.name, f) || Contains(point.group, f) || Contains(point.trigger, f);
        });
    if (!pointWanted) continue;
    for (Method method : AllMethods()) {
      const bool methodWanted =
          methodFilters.empty() || std::find(methodFilters.begin(), methodFilters.end(),
                                             MethodName(method)) != methodFilters.end();
      if (methodWanted) scenarios.push_back({point, method});
    }
  }
  return scenarios;
}

}  // namespace kivo::matrix
