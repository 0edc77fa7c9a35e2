// The ports of a batch update: every --port and the lines of --ports-from, checked
// so that no two runs can share one port, and the log file each port's run writes.
#pragma once

#include <string>
#include <vector>

#include "cli/cli_options.h"

namespace kivo::cli {

// The ports in a ports file: one a line; blanks around a name, empty lines and lines
// starting with "#" are passed over. False with `error` set when it cannot be read.
bool ReadPortsFile(const std::string& path, std::vector<std::string>* ports, std::string* error);

// Every --port, then the ports of --ports-from, in order. False with `error` set when
// the file cannot be read, no port is left, or two names lead to the same port.
bool CollectBatchPorts(const CliOptions& options, std::vector<std::string>* ports,
                       std::string* error);

// One diagnostic log per port in the data folder: "<logStem>.<port>.errors.txt", the
// port's name made safe for a file name ("/dev/ttyUSB0" gives "ttyUSB0", "/dev/pts/3"
// "pts_3"), with "-2", "-3" ... when two ports would give the same name.
std::vector<std::string> PortLogPaths(const std::string& dataFolder, const std::string& logStem,
                                      const std::vector<std::string>& ports);

}  // namespace kivo::cli
