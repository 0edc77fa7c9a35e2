// kivobsl-sim's options for a simulated data logger in place of the communication
// device: which logger, its radio module, a radio link, and faults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sim_comm_device.h"
#include "sim/sim_endpoint.h"
#include "sim/sim_logger.h"
#include "sim/sim_radio_link.h"

namespace kivo::sim {

extern const char* const kLoggerUsage;

struct LoggerFaultOption {
  CommFault fault;
  std::string command;  // with its "\r"; empty: any line
  int times;            // SimLogger::kAlways or a count
};

struct LoggerOptions {
  bool enabled = false;
  std::string kind;  // tuvar, cellular, tuvim, old-tuvim, pelorin, zq3
  std::string version;
  bool noRadio = false;
  std::string radioVersion;
  int radioChannel = -1;
  bool teakey = false;
  bool radioLink = false;
  bool asleep = false;
  std::vector<LoggerFaultOption> faults;
};

// When argv[*i] is a logger option, takes it (and its value, moving *i on) and
// returns 1; returns 0 for any other option and -1 with `error` set for a bad one.
int ParseLoggerOption(int argc, char** argv, int* i, LoggerOptions* options, std::string* error);

// The logger the options describe, served directly or behind a radio link.
class LoggerEndpoint {
 public:
  // Check Ok(): false with `error` set for an unknown kind.
  LoggerEndpoint(const LoggerOptions& options, std::string* error);

  bool Ok() const { return ok_; }
  SimEndpoint& Endpoint();

 private:
  bool ok_ = false;
  std::unique_ptr<SimLogger> logger_;
  std::unique_ptr<SimRadioLink> link_;
};

}  // namespace kivo::sim
