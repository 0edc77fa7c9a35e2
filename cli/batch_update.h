// kivobsl-cli update over several ports at once. Each port's update runs as a
// kivobsl-cli process of its own, with the usual sequence, its own log file and its
// own settings files: the engines keep process-wide state built for one run, so a
// process per port is what keeps the runs from touching each other, and a run that
// fails, hangs or is killed takes nothing else with it. The batch draws their
// progress, passes a Ctrl-C or SIGTERM on to every run (each stops as a single run
// stops), waits for them all and sums them up.
#pragma once

#include "cli/cli_options.h"

namespace kivo::cli {

// More than one --port, or --ports-from.
bool IsBatchUpdate(const CliOptions& options);

// Runs the batch; returns the exit status (0 only when every port was updated).
// `argv0` is how this program was started, for when /proc/self/exe cannot be run.
int RunBatchUpdate(const CliOptions& options, const char* argv0);

}  // namespace kivo::cli
