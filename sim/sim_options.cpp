/*
 * Builds kivobsl-sim's command line with CLI11 and turns what was given into SimOptions. Describe
 * registers the options: plain values go straight into SimOptions, and compound ones are kept as
 * text in a Given. Each validator made by Checked runs the same parse function that Finish later
 * uses, so Finish can ignore their results. Parse runs the parser, maps help, version and refusal
 * to an exit status, and calls Finish only after a clean parse. ParseSimOptions and
 * ParseSimCommandLine share Parse and differ only in where its text goes.
 */
#include "sim/sim_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cmdline/usage_error.h"

namespace kivo::sim {

namespace {

// A linear search of a fixed table. On no match it returns false and leaves *fault as it was.
bool ParseFault(const std::string& name, CommFault* fault) {
  struct Name {
    const char* text;
    CommFault fault;
  } names[] = {{"echo", CommFault::kEcho},
               {"error", CommFault::kError},
               {"question", CommFault::kQuestion},
               {"empty", CommFault::kEmptyAnswer},
               {"silence", CommFault::kSilence},
               {"no-terminator", CommFault::kNoTerminator},
               {"loader-active", CommFault::kLoaderActive},
               {"loader-waiting", CommFault::kLoaderWaiting},
               {"babble", CommFault::kBabble},
               {"stop-reading", CommFault::kStopReading},
               {"last-moment", CommFault::kLastMoment}};
  for (const Name& n : names) {
    if (name == n.text) {
      *fault = n.fault;
      return true;
    }
  }
  return false;
}

// Each name sets one flag, so repeated --sensor-fault values add up and giving a name twice
// changes nothing.
bool ParseSensorFault(const std::string& name, SimSensorFaults* faults) {
  if (name == "silent") {
    faults->silent = true;
  } else if (name == "only-probe") {
    faults->onlyProbe = true;
  } else if (name == "only-after-break") {
    faults->onlyAfterBreak = true;
  } else if (name == "refuse-writes") {
    faults->refuseWrites = true;
  } else if (name == "corrupt") {
    faults->corruptReflash = true;
  } else {
    return false;
  }
  return true;
}

// "no-type" stands alone. Any other value must be KIND:NAME: "drop:X5" puts "X5" into the drop
// set, and a repeat collapses in the set.
bool ParseReflashFault(const std::string& text, SimReflashFaults* faults) {
  if (text == "no-type") {
    faults->noType = true;
    return true;
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = text.substr(0, colon);
  const std::string name = text.substr(colon + 1);
  // An unknown NAME is refused before KIND is looked at, so "drop:X7" fails here.
  if (name != "X#" && name != "X5" && name != "Xb" && name != "XO" && name != "X9" && name != "A") {
    return false;
  }
  if (kind == "ignore") {
    faults->ignore.insert(name);
  } else if (kind == "drop") {
    faults->drop.insert(name);
  } else if (kind == "refuse") {
    faults->refuse.insert(name);
  } else {
    return false;
  }
  return true;
}

// What the command line gives before it is turned into the simulator's setup.
struct Given {
  // These defaults are the ones the help text promises for --device, --hver and --battery.
  std::string deviceKind = "pravik", deviceVersion, hver = "B", battery = "87";
  std::vector<std::string> deviceFaults, sensorFaults, afterReflash, triggers, loggerFaults;
  // 0 means the device keeps its own babble interval. --last-moment-ms is told apart with
  // app.count instead, because 0 is a legal delay.
  uint32_t babbleMs = 0;  // 0: the device's own default
  uint32_t lastMomentMs = 0;
  std::string deviceMode = "prompt";
  std::string loaderRefuse, loaderDelay;
  bool noSn = false;
  std::string address;
};

// A validator from a parse function that says why a value is refused.
CLI::Validator Checked(std::function<std::string(const std::string&)> problem) {
  // The lambda's string is the verdict: empty accepts the value, and any other text becomes the
  // error CLI11 reports.
  return CLI::Validator([problem](std::string& text) { return problem(text); }, "");
}

std::string DeviceFaultProblem(const std::string& text) {
  CommFault fault;
  // Only the part before ':' is checked, since the command after it is free text. Without a colon,
  // find gives npos and substr keeps the whole value.
  const std::string name = text.substr(0, text.find(':'));
  return ParseFault(name, &fault) ? std::string() : "unknown device fault \"" + name + "\"";
}

std::string SensorFaultProblem(const std::string& text) {
  SimSensorFaults faults;
  return ParseSensorFault(text, &faults) ? std::string()
                                         : "unknown sensor fault \"" + text + "\"";
}

std::string ReflashFaultProblem(const std::string& text) {
  SimReflashFaults faults;
  if (ParseReflashFault(text, &faults)) return std::string();
  return "unknown fault after a reflash \"" + text +
         "\" (ignore:NAME, drop:NAME, refuse:NAME with NAME X#, X5, Xb, XO, X9 or A; no-type)";
}

std::string TriggerProblem(const std::string& text) {
  std::string error;
  return ParseTrigger(text, &error) ? std::string() : error;
}

std::string LoggerFaultProblem(const std::string& text) {
  LoggerFaultOption fault;
  std::string error;
  return ParseLoggerFault(text, &fault, &error) ? std::string() : error;
}

// Every option, in the groups the help shows. A single value given twice: the last counts.
void Describe(CLI::App& app, SimOptions* o, Given* g) {
  // Both flags make CLI11 throw CallForHelp or CallForVersion, which Parse catches.
  app.set_help_flag("-h,--help", "print this help");
  app.set_version_flag("--version", std::string("kivobsl-sim ") + KIVO_VERSION, "print the version");
  // Every option keeps its last value unless it is marked repeatable.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // A repeatable option takes exactly one value per occurrence and keeps every occurrence, in
  // order.
  const auto repeatable = [](CLI::Option* option) {
    return option->type_size(1)->allow_extra_args(false)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
  };
  const auto number = [](CLI::Option* option, long long low, long long high) {
    return option->check(cmdline::WholeNumber(low, high));
  };

  const char* line = "Line";
  app.add_option("--link", o->link, "also make PATH a link to the line")->type_name("PATH")->group(line);
  app.add_option("--name", o->name, "list the line as NAME for port discovery (default: kivosim-<pid>)")
      ->type_name("NAME")->group(line);
  app.add_flag("--pace", o->pace, "send no faster than the current baud rate allows")->group(line);
  app.add_option("--state-file", o->stateFile, "where SIGUSR1 and the end write the state as JSON")
      ->type_name("PATH")->group(line);

  const char* device = "Communication device";
  app.add_option("--device", g->deviceKind, "pravik (default), sorvel, old-logger, or any version text (\"XYZ 1.00\")")
      ->type_name("KIND")->group(device);
  app.add_option("--device-version", g->deviceVersion, "e.g. 2.10 (pravik, sorvel)")->type_name("V")->group(device);
  app.add_option("--hver", g->hver, "Pravik hardware revision (default B); none: refused")
      ->type_name("LETTER")->group(device);
  app.add_option("--battery", g->battery, "Pravik battery answer (default 87); none: refused")
      ->type_name("TEXT")->group(device);
  repeatable(app.add_option("--device-fault", g->deviceFaults,
                            "echo, error, question, empty, silence, no-terminator, loader-active, "
                            "loader-waiting, babble (from then on one \"x\" every --babble-ms, never "
                            "a terminator), stop-reading (from then on take no bytes off the line), "
                            "last-moment (answer after --last-moment-ms); COMMAND e.g. \"get -batt\""))
      ->type_name("NAME[:COMMAND]")->check(Checked(DeviceFaultProblem))->group(device);
  // The range starts at 1, so the 0 that Finish reads as "device default" can only come from
  // leaving the option out.
  number(app.add_option("--babble-ms", g->babbleMs, "pause between babbled bytes (default 50)"), 1, 600000)
      ->type_name("MS")->group(device);
  number(app.add_option("--last-moment-ms", g->lastMomentMs, "delay of a last-moment answer (default 380)"), 0, 600000)
      ->type_name("MS")->group(device);
  app.add_option("--device-mode", g->deviceMode,
                 "prompt (default), passthrough or bridge: the mode a killed run left the device in")
      ->type_name("MODE")
      ->check(Checked([](const std::string& mode) {
        return mode == "prompt" || mode == "passthrough" || mode == "bridge"
                   ? std::string()
                   : "unknown device mode \"" + mode + "\" (prompt, passthrough, bridge)";
      }))
      ->group(device);

  const char* sensor = "Sensor";
  // A flag function is used because the flag must clear a field whose default is true.
  app.add_flag_function("--no-sensor", [o](std::int64_t) { o->sensor = false; }, "nothing on the bus")->group(sensor);
  number(app.add_option("--sensor-type", o->sensorConfig.type, "type code (default 92)"), 0, 0xFFFF)
      ->type_name("CODE")->group(sensor);
  app.add_flag("--numeric-type", o->sensorConfig.typeIsNumeric, "report the type in digits")->group(sensor);
  number(app.add_option("--sensor-version", o->sensorConfig.version, "three-digit firmware version (default 400)"), 0, 999)
      ->type_name("N")->group(sensor);
  number(app.add_option("--updated-version", o->sensorConfig.updatedVersion,
                        "version reported after a reflash (default: the version the new image names, "
                        "107 for the built-in one)"), 0, 999)
      ->type_name("N")->group(sensor);
  // Held as text and checked for exactly one character; Finish copies that character into the
  // config.
  app.add_option("--address", g->address, "the sensor's address")
      ->type_name("C")
      ->check(Checked([](const std::string& text) {
        return text.size() == 1 ? std::string() : std::string("needs one character");
      }))
      ->group(sensor);
  app.add_option("--sn", o->sensorConfig.sn, "serial number (any bytes)")->type_name("TEXT")->group(sensor);
  // Applied in Finish after parsing, so --no-sn empties the serial number even when --sn is also
  // given, in either order.
  app.add_flag("--no-sn", g->noSn, "no serial number")->group(sensor);
  app.add_option("--cal1", o->sensorConfig.calibration, "first calibration")->type_name("TEXT")->group(sensor);
  app.add_option("--cal2", o->sensorConfig.calibration2, "second calibration")->type_name("TEXT")->group(sensor);
  app.add_option("--cal3", o->sensorConfig.calibrationXO, "third (XO) calibration")->type_name("TEXT")->group(sensor);
  app.add_flag_function("--no-loader", [o](std::int64_t) { o->sensorConfig.hasLoader = false; },
               "the sensor answers \"No BSL\" to the loader request")->group(sensor);
  app.add_flag("--loader-active", o->loaderActive, "the sensor's loader is already in command mode")->group(sensor);
  repeatable(app.add_option("--sensor-fault", g->sensorFaults,
                            "silent, only-probe, only-after-break, refuse-writes, corrupt"))
      ->type_name("NAME")->check(Checked(SensorFaultProblem))->group(sensor);
  repeatable(app.add_option("--after-reflash", g->afterReflash,
                            "from the first restart into new firmware on: ignore:NAME (no answer, not "
                            "stored), drop:NAME (\"OK\", not stored), refuse:NAME (\"ERROR\"), NAME "
                            "one of X#, X5, Xb, XO, X9, A (address change); no-type"))
      ->type_name("FAULT")->check(Checked(ReflashFaultProblem))->group(sensor);

  const char* loader = "Loader";
  // Not validated here; Finish reads it with atoi, so a malformed value degrades instead of being
  // refused.
  app.add_option("--loader-refuse", g->loaderRefuse,
                 "refuse the next N frames (-1: all) of a letter, starting once K frames of that "
                 "letter went through")
      ->type_name("N[:LETTER[@K]]")->group(loader);
  // -1, the default in SimOptions, means the loader never goes silent.
  number(app.add_option("--loader-silent-after", o->loaderSilentAfter,
                        "the loader stops answering after K commands"), -1, 1000000)
      ->type_name("K")->group(loader);
  app.add_option("--loader-delay", g->loaderDelay, "the loader pauses MS before each answer (to a letter)")
      ->type_name("MS[:LETTER]")->group(loader);

  const char* triggers = "Triggers (K counts from 1 and may be left out)";
  repeatable(app.add_option("--at", g->triggers,
                            "repeatable. TRIGGER: frame:L@K (the K-th loader frame of letter L, P: "
                            "the connect probe), sdi:PREFIX@K (pass-through command), dev:LINE@K "
                            "(device command line), ctl:C@K (control character). ACTION: "
                            "power-cycle, silence, notify (prints \"hit TRIGGER\", then holds the "
                            "answer), device-power-cycle"))
      ->type_name("TRIGGER=ACTION")->check(Checked(TriggerProblem))->group(triggers);
  number(app.add_option("--hold-ms", o->holdMs, "how long notify holds the answer (default 1500)"), 0, 3600000)
      ->type_name("MS")->group(triggers);

  const char* logger = "Data logger (in place of the communication device)";
  // Giving --logger at all, even with an unknown kind, is what enables the logger; the kind is
  // checked later, by LoggerEndpoint.
  app.add_option("--logger", o->logger.kind, "tuvar, cellular (a Tuvar with a modem), tuvim, old-tuvim, pelorin, zq3")
      ->type_name("KIND")->group(logger);
  app.add_option("--logger-version", o->logger.version, "firmware version, e.g. 1.18 (default per kind)")
      ->type_name("V")->group(logger);
  app.add_flag("--no-radio", o->logger.noRadio, "no radio module fitted")->group(logger);
  app.add_option("--radio-version", o->logger.radioVersion, "the module's version (\"0012\": a module without firmware)")
      ->type_name("TEXT")->group(logger);
  number(app.add_option("--radio-channel", o->logger.radioChannel, "the module's channel (7 is out of range on purpose)"), 0, 255)
      ->type_name("N")->group(logger);
  app.add_flag("--teakey", o->logger.teakey, "older cellular firmware: the authkey is \"-teakey\"")->group(logger);
  app.add_flag("--radio-link", o->logger.radioLink, "the line is a radio link with the logger listening")->group(logger);
  number(app.add_option("--link-channel", o->logger.linkChannel,
                        "on the radio link, the channel the port's own module starts on "
                        "(default: the logger's)"),
         0, 255)
      ->type_name("N")->group(logger);
  app.add_flag("--asleep", o->logger.asleep, "on the radio link, the logger sleeps until woken")->group(logger);
  repeatable(app.add_option("--logger-fault", g->loggerFaults,
                            "echo, error, question, empty, silence, no-terminator (COMMAND e.g. \"get -site\")"))
      ->type_name("NAME[:COMMAND][*TIMES]")->check(Checked(LoggerFaultProblem))->group(logger);

  app.footer(
      "Signals: SIGUSR1 writes the state; SIGHUP power-cycles the sensor; SIGUSR2 power-cycles\n"
      "the device and the sensor it powers; SIGINT or SIGTERM writes the state and ends.\n"
      "Exit status 2: bad usage.");
}

// Turns what was given into the simulator's setup (every value was checked already).
void Finish(const CLI::App& app, const Given& g, SimOptions* o) {
  // v is taken by value because it is cut down to the fault name below.
  for (std::string v : g.deviceFaults) {
    std::string command;
    if (std::size_t colon = v.find(':'); colon != std::string::npos) {
      // The command gets the "\r" that ends a device line, as SimOptions::deviceFaults expects.
      command = v.substr(colon + 1) + "\r";
      v = v.substr(0, colon);
    }
    CommFault fault;
    // The result is ignored because the validator has already refused unknown names.
    ParseFault(v, &fault);
    o->deviceFaults.emplace_back(fault, command);
  }
  // Any text other than passthrough or bridge falls to prompt; the validator lets only these three
  // through.
  o->deviceMode = g.deviceMode == "passthrough" ? CommDeviceMode::kPassThrough
                  : g.deviceMode == "bridge"    ? CommDeviceMode::kLoaderBridge
                                                : CommDeviceMode::kPrompt;
  if (g.noSn) o->sensorConfig.sn.clear();
  if (!g.address.empty()) o->sensorConfig.address = g.address[0];
  for (const std::string& v : g.sensorFaults) ParseSensorFault(v, &o->sensorFaults);
  for (const std::string& v : g.afterReflash) ParseReflashFault(v, &o->sensorFaults.afterReflash);
  // "3:X@2" refuses 3 X frames after 2 have passed and goes to loaderTap. "5" refuses the first 5
  // frames of any letter, and "-1:X" all X frames, through the plain fields. "3:X@0" also takes
  // the plain path, because after is not positive.
  if (const std::string& v = g.loaderRefuse; !v.empty()) {
    const int count = std::atoi(v.c_str());
    char letter = 0;
    int after = 0;
    // The bounds check needs a character after the colon, so "3:" keeps letter 0, which means any
    // letter.
    if (std::size_t colon = v.find(':'); colon != std::string::npos && colon + 1 < v.size()) {
      letter = v[colon + 1];
      // atoi reads the number after '@'. A missing or non-numeric number gives 0, which falls back
      // to the plain refusal.
      if (colon + 2 < v.size() && v[colon + 2] == '@') after = std::atoi(v.c_str() + colon + 3);
    }
    if (after > 0) {
      o->loaderTap.refuseCount = count;
      o->loaderTap.refuseLetter = letter;
      o->loaderTap.refuseAfter = after;
    } else {
      o->loaderRefuse = count;
      o->loaderRefuseLetter = letter;
    }
  }
  // "200:Y" delays only answers to Y, through loaderTap. "200" delays every answer by 200 ms.
  if (const std::string& v = g.loaderDelay; !v.empty()) {
    const auto ms = static_cast<uint32_t>(std::atoi(v.c_str()));
    if (std::size_t colon = v.find(':'); colon != std::string::npos && colon + 1 < v.size()) {
      o->loaderTap.delayMs = ms;
      o->loaderTap.delayLetter = v[colon + 1];
    } else {
      o->loaderDelayMs = ms;
    }
  }
  // Triggers are parsed a second time to get the value, since the validator kept only the verdict.
  for (const std::string& v : g.triggers) {
    std::string error;
    if (std::optional<Trigger> trigger = ParseTrigger(v, &error)) o->triggers.push_back(*trigger);
  }
  // Logger options given without --logger are still stored, but the simulator ignores them.
  o->logger.enabled = app.count("--logger") > 0;
  for (const std::string& v : g.loggerFaults) {
    LoggerFaultOption fault;
    std::string error;
    if (ParseLoggerFault(v, &fault, &error)) o->logger.faults.push_back(fault);
  }

  const std::string& kind = g.deviceKind;
  if (kind == "pravik") {
    // Pravik defaults to version 2.10. An --hver of "none" or empty gives 0, and a battery of
    // "none" gives an empty answer.
    o->device = PravikConfig(g.deviceVersion.empty() ? "2.10" : g.deviceVersion,
                             g.hver == "none" || g.hver.empty() ? 0 : g.hver[0],
                             g.battery == "none" ? "" : g.battery);
  } else if (kind == "sorvel") {
    o->device = SorvelConfig(g.deviceVersion.empty() ? "1.05" : g.deviceVersion);
  } else if (kind == "old-logger") {
    o->device = OldLoggerConfig();
  } else {
    // Any other --device text becomes the device's version text as it stands.
    o->device = OtherDeviceConfig(kind);
  }
  if (g.babbleMs != 0) o->device.babbleIntervalMs = g.babbleMs;
  // count distinguishes an explicit 0 from the option being absent, which babbleMs cannot do.
  if (app.count("--last-moment-ms") > 0) o->device.lastMomentMs = g.lastMomentMs;
}

// Parses `args`; -1 when they describe a simulator, else the exit status with the help,
// the version or the refusal in `said` (`refused` set for a refusal).
int Parse(const std::vector<std::string>& args, SimOptions* o, std::string* said, bool* refused) {
  CLI::App app("kivobsl-sim: a simulated communication device with a digital sensor and its "
               "loader, or a data logger, on a pseudo-terminal",
               "kivobsl-sim");
  Given given;
  Describe(app, o, &given);
  *refused = false;
  try {
    // CLI11's vector overload consumes arguments from the back, so they are handed to it reversed.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    *said = app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    *said = std::string(e.what()) + "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    *said = cmdline::UsageErrorText(app, e, args);
    *refused = true;
    return 2;
  }
  // Finish runs only after a clean parse, so every value it reads has passed its validator.
  Finish(app, given, o);
  return -1;
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* o, std::string* error) {
  bool refused = false;
  // Help and version text also land in error, and they return false like a refusal, since any
  // status of 0 or more means no simulator.
  const int status = Parse(args, o, error, &refused);
  return status < 0;
}

int ParseSimCommandLine(const std::vector<std::string>& args, SimOptions* o) {
  std::string said;
  bool refused = false;
  const int status = Parse(args, o, &said, &refused);
  // A refusal goes to stderr with a pointer to --help, and help or version text goes to stdout.
  // Status -1 prints nothing, because the simulator is about to run.
  if (refused) {
    std::fprintf(stderr, "kivobsl-sim: %s\nRun 'kivobsl-sim --help' for the options.\n",
                 said.c_str());
  } else if (status >= 0) {
    std::fputs(said.c_str(), stdout);
  }
  return status;
}

}  // namespace kivo::sim
