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
  int linkChannel = -1;  // the port's own module's first channel; -1: the logger's
  bool asleep = false;
  std::vector<LoggerFaultOption> faults;
};

// A --logger-fault value, NAME[:COMMAND][*TIMES]; false with `error` set when bad.
bool ParseLoggerFault(std::string text, LoggerFaultOption* fault, std::string* error);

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
