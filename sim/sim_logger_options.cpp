#include "sim/sim_logger_options.h"

#include <cstdlib>

namespace kivo::sim {

const char* const kLoggerUsage =
    "logger (in place of the communication device):\n"
    "  --logger KIND           tuvar, cellular (a Tuvar with a modem), tuvim, old-tuvim,\n"
    "                          pelorin, zq3\n"
    "  --logger-version V      firmware version, e.g. 1.18 (default per kind)\n"
    "  --no-radio              no radio module fitted\n"
    "  --radio-version TEXT    the module's version (\"0012\": a module without firmware)\n"
    "  --radio-channel N       the module's channel (7 is out of range on purpose)\n"
    "  --teakey                older cellular firmware: the authkey is \"-teakey\"\n"
    "  --radio-link            the line is a radio link with the logger listening\n"
    "  --asleep                on the radio link, the logger sleeps until woken\n"
    "  --logger-fault NAME[:COMMAND][*TIMES]   echo, error, question, empty, silence,\n"
    "                          no-terminator (COMMAND e.g. \"get -site\")\n";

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

bool ParseFault(std::string text, LoggerFaultOption* fault, std::string* error) {
  fault->times = SimLogger::kAlways;
  if (std::size_t star = text.rfind('*'); star != std::string::npos) {
    fault->times = std::atoi(text.c_str() + star + 1);
    text = text.substr(0, star);
    if (fault->times <= 0) {
      *error = "--logger-fault needs a positive count after \"*\"";
      return false;
    }
  }
  if (std::size_t colon = text.find(':'); colon != std::string::npos) {
    fault->command = text.substr(colon + 1) + "\r";
    text = text.substr(0, colon);
  }
  if (!ParseFaultName(text, &fault->fault)) {
    *error = "unknown logger fault \"" + text + "\"";
    return false;
  }
  return true;
}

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
  if (o.noRadio) {
    config->radio.reset();
    config->storedTrait |= 1;  // the stored complement: no radio bit
  } else {
    if (!o.radioVersion.empty()) config->radio->version = o.radioVersion;
    if (o.radioChannel >= 0) config->radio->channel = o.radioChannel;
  }
  config->authKeyIsTeakey = o.teakey;
  return true;
}

}  // namespace

int ParseLoggerOption(int argc, char** argv, int* i, LoggerOptions* o, std::string* error) {
  const std::string a = argv[*i];
  auto value = [&](std::string* into) {
    if (*i + 1 >= argc) {
      *error = a + " needs a value";
      return false;
    }
    *into = argv[++*i];
    return true;
  };
  std::string v;
  if (a == "--logger") {
    o->enabled = true;
    return value(&o->kind) ? 1 : -1;
  }
  if (a == "--logger-version") return value(&o->version) ? 1 : -1;
  if (a == "--radio-version") return value(&o->radioVersion) ? 1 : -1;
  if (a == "--radio-channel") {
    if (!value(&v)) return -1;
    o->radioChannel = std::atoi(v.c_str());
    return 1;
  }
  if (a == "--logger-fault") {
    LoggerFaultOption fault;
    if (!value(&v) || !ParseFault(v, &fault, error)) return -1;
    o->faults.push_back(fault);
    return 1;
  }
  if (a == "--no-radio") {
    o->noRadio = true;
    return 1;
  }
  if (a == "--teakey") {
    o->teakey = true;
    return 1;
  }
  if (a == "--radio-link") {
    o->radioLink = true;
    return 1;
  }
  if (a == "--asleep") {
    o->asleep = true;
    return 1;
  }
  return 0;
}

LoggerEndpoint::LoggerEndpoint(const LoggerOptions& options, std::string* error) {
  LoggerConfig config;
  if (!MakeConfig(options, &config, error)) return;
  logger_ = std::make_unique<SimLogger>(std::move(config));
  for (const LoggerFaultOption& f : options.faults) logger_->Inject(f.fault, f.command, f.times);
  if (options.radioLink) {
    link_ = std::make_unique<SimRadioLink>(*logger_);
    link_->SetAsleep(options.asleep);
  }
  ok_ = true;
}

SimEndpoint& LoggerEndpoint::Endpoint() {
  if (link_) return *link_;
  return *logger_;
}

}  // namespace kivo::sim
