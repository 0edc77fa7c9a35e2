// What a batch says when its runs have ended: each port's result (the object its run
// printed, with what the batch knows of the run added), the table a production line
// reads, the batch's JSON and its exit status.
#pragma once

#include <string>
#include <vector>

#include "cli/batch_child.h"
#include "cli/json_output.h"

namespace kivo::cli {

struct PortResult {
  std::string port;
  std::string log;
  int status = 1;       // as the exit status of a single run: 0 updated ... 4 cancelled
  std::string outcome;  // the run's own, or "died", "hung", "not started"
  double seconds = 0;   // the run's whole time, as the batch measured it
  Json json;            // the run's object after "port", "exitStatus", "elapsed", "log"
};

// How the batch stopped a run: not at all, passing on the user's stop, or because
// it went silent for too long.
enum class StopReason { kNone, kInterrupt, kSilent };

// The result of an ended run (or of one that never started).
PortResult SummarizeRun(const PortRun& run, const std::string& log, StopReason stopped);

// 0 when every port was updated; else the worst status among the ports, from worst:
// 2 (a run refused its command line or firmware file), 1 (failed, died, hung or never
// started), 4 (cancelled), 3 (updated, settings not all verified).
int BatchStatus(const std::vector<PortResult>& results);

// One line for the port's live display once its run has ended.
std::string EndedText(const PortResult& result);

// The table (port, serial number, old and new version, result, seconds, where the
// settings are), then what went wrong on each port not updated and a closing count.
// Paths inside `dataFolder` are shown from there.
std::string ResultTable(const std::vector<PortResult>& results, const std::string& dataFolder,
                        double seconds);

// {"status": ..., "seconds": ..., "ports": [each port's object]}
std::string BatchJson(int status, double seconds, const std::vector<PortResult>& results);

}  // namespace kivo::cli
