// Command-line arguments of kivobsl-cli, as its commands take them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo::cli {

struct CliOptions {
  std::string command;             // "update", "ports", "image", "dump", "settings", "restore",
                                   // "targets", "device", "check-version"
  std::string action;              // settings: "list" or "read"
  std::string port;                // update: device path or a name under /dev/
  std::vector<std::string> ports;  // update: every --port, in order (more than one: a batch)
  std::string portsFrom;           // update: a file of ports, one a line (a batch)
  std::string log;                 // update, device: the diagnostic log's file
  std::string firmware;            // TI-Text file to use instead of the embedded image
  int target = 92;                 // sensor type code, as the sensor menu would set it
  bool targetGiven = false;
  bool rep = false;
  bool factory = false;
  bool yes = false;
  bool no = false;
  std::string dataDir;
  bool json = false;
  bool all = false;           // ports: probe plain ports too; device: every setting
  std::string out;            // dump: output file
  std::string from;           // restore, update: the settings file to write back
  bool thisPortOnly = false;  // update: only captures taken on this port, unless confirmed
  // device
  std::vector<std::string> gets;  // every --get, each NAME[,NAME...]
  std::vector<std::string> sets;  // every --set NAME=VALUE
  bool radioLink = false;         // the port's radio module reaches the logger over the air
  std::string station;            // the logger's name to log in as; empty: whoever listens
  int linkChannel = -1;           // set the host's radio module to this channel first (-1: no)
  int linkSubChannel = -1;        // ... and this sub-channel
  // check-version
  std::string webUrl;
  double timeoutSeconds = 0;  // 0: the client's default
};

// What the command line asks for: a command to run, or an exit status when the
// parse already said everything (help or version printed: 0; refused: 2).
struct ParsedCommandLine {
  bool run = false;
  int exitStatus = 0;
};

// The sensor type codes --target takes, in ascending order: the target table's and
// those the window's sensor menu offers.
std::vector<uint32_t> TargetCodes();

// Parses argv (without the program's name). Help and the version go to standard
// output; a refused command line gets one line saying what was wrong and one naming
// the command's --help, on standard error.
ParsedCommandLine ParseCliOptions(const std::vector<std::string>& args, CliOptions* options);

// The usage error of a command whose options CLI11 took but whose meaning is wrong
// (said like a parse error); returns the usage exit status, 2.
int RefuseCommandLine(const CliOptions& options, const std::string& error);

}  // namespace kivo::cli
