// Command-line arguments of kivobsl-cli.
#pragma once

#include <string>
#include <vector>

namespace kivo::cli {

struct CliOptions {
  std::string command;             // "update", "ports", "image", "dump", "settings", "restore"
  std::string action;              // settings: "list" or "read"
  std::string port;                // update: device path or a name under /dev/
  std::vector<std::string> ports;  // update: every --port, in order (more than one: a batch)
  std::string portsFrom;           // update: a file of ports, one a line (a batch)
  std::string log;                 // update: the diagnostic log's file instead of the usual
  std::string firmware;            // TI-Text file to use instead of the embedded image
  int target = 92;                 // sensor type code, as the sensor menu would set it
  bool targetGiven = false;
  bool rep = false;
  bool factory = false;
  bool yes = false;
  bool no = false;
  std::string dataDir;
  bool json = false;
  bool all = false;  // ports: probe plain ports too
  std::string out;   // dump: output file
  std::string from;  // restore: the settings file to write back
};

// Parses argv (without the program name). On error returns false and sets `error`.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions* options, std::string* error);

const char* CliUsage();

}  // namespace kivo::cli
