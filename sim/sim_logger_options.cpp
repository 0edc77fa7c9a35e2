/*
 * Turns the logger options into a running simulated logger. ParseLoggerFault splits a
 * NAME[:COMMAND][*TIMES] value into a fault, the command line it targets and a repeat count.
 * MakeConfig picks a configuration by kind and version and applies the radio options.
 * LoggerEndpoint builds the SimLogger from that configuration, injects the parsed faults and, when
 * asked, puts a SimRadioLink in front of it. Endpoint then returns the outermost of the two, so it
 * relies on Ok() having been checked first.
 */
#include "sim/sim_logger_options.h"

#include <cstdlib>

namespace kivo::sim {

namespace {

bool ParseFaultName(const std::string& name, CommFault* fault) {
  struct Name {
    const char* text;
    CommFault fault;
  } names[] = {{"echo", CommFault::kEcho},         {"error", CommFault::kError},
               {"question", CommFault::kQuestion}, {"empty", CommFault::kEmptyAnswer},
               {"silence", CommFault::kSilence},   {"no-terminator", CommFault::kNoTerminator}};
  for (const Name& n : names) {
    if (name == n.text) {
      *fault = n.fault;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseLoggerFault(std::string text, LoggerFaultOption* fault, std::string* error) {
  fault->times = SimLogger::kAlways;
  // The count is cut off first, at the last '*', so a '*' inside COMMAND stays in it: "error:get
  // -site*3" gives times 3 and leaves "error:get -site".
  if (std::size_t star = text.rfind('*'); star != std::string::npos) {
    // atoi yields 0 for an empty or non-numeric tail such as "echo*", and the check below refuses
    // that.
    fault->times = std::atoi(text.c_str() + star + 1);
    text = text.substr(0, star);
    if (fault->times <= 0) {
      *error = "--logger-fault needs a positive count after \"*\"";
      return false;
    }
  }
  // Only the first ':' splits, so later colons belong to the command. "error:get -site" becomes
  // the name "error" and the command "get -site\r". With no colon, the command keeps what the
  // caller passed in.
  if (std::size_t colon = text.find(':'); colon != std::string::npos) {
    fault->command = text.substr(colon + 1) + "\r";
    text = text.substr(0, colon);
  }
  // Only the six names in ParseFaultName are accepted here.
  if (!ParseFaultName(text, &fault->fault)) {
    *error = "unknown logger fault \"" + text + "\"";
    return false;
  }
  return true;
}

namespace {

bool MakeConfig(const LoggerOptions& o, LoggerConfig* config, std::string* error) {
  const std::string& v = o.version;
  if (o.kind == "tuvar") {
    *config = v.empty() ? TuvarConfig() : TuvarConfig(v);
  } else if (o.kind == "cellular") {
    *config = v.empty() ? CellularTuvarConfig() : CellularTuvarConfig(v);
  } else if (o.kind == "tuvim") {
    *config = v.empty() ? TuvimConfig() : TuvimConfig(v);
  } else if (o.kind == "old-tuvim") {
    *config = v.empty() ? OldTuvimConfig() : OldTuvimConfig(v);
  } else if (o.kind == "pelorin") {
    *config = v.empty() ? PelorinConfig() : PelorinConfig(v);
  } else if (o.kind == "zq3") {
    *config = v.empty() ? Zq3Config() : Zq3Config(v);
  } else {
    *error = "unknown logger \"" + o.kind + "\"";
    return false;
  }
  // With noRadio, radioVersion and radioChannel are ignored. Otherwise the radio module is
  // dereferenced, which relies on the chosen configuration having one.
  if (o.noRadio) {
    config->radio.reset();
    config->storedTrait |= 1;  // the stored complement: no radio bit
  } else {
    if (!o.radioVersion.empty()) config->radio->version = o.radioVersion;
    // -1, the default, keeps the channel the kind's configuration set.
    if (o.radioChannel >= 0) config->radio->channel = o.radioChannel;
  }
  config->authKeyIsTeakey = o.teakey;
  return true;
}

}  // namespace

LoggerEndpoint::LoggerEndpoint(const LoggerOptions& options, std::string* error) {
  LoggerConfig config;
  if (!MakeConfig(options, &config, error)) return;
  logger_ = std::make_unique<SimLogger>(std::move(config));
  // Faults are injected in the order they were given.
  for (const LoggerFaultOption& f : options.faults) logger_->Inject(f.fault, f.command, f.times);
  if (options.radioLink) {
    link_ = std::make_unique<SimRadioLink>(*logger_);
    // This changes only the port-side module's channel; -1 keeps what the link set up from the
    // logger.
    if (options.linkChannel >= 0) link_->HostModule().Config().channel = options.linkChannel;
    link_->SetAsleep(options.asleep);
  }
  // ok_ is set last, so the early return above leaves it false.
  ok_ = true;
}

SimEndpoint& LoggerEndpoint::Endpoint() {
  if (link_) return *link_;
  return *logger_;
}

}  // namespace kivo::sim
