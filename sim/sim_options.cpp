#include "sim/sim_options.h"

#include <cstdlib>

namespace kivo::sim {

const char* const kSimUsage =
    "usage: kivobsl-sim [options]\n"
    "line:\n"
    "  --link PATH             also make PATH a link to the line\n"
    "  --name NAME             list the line as NAME for port discovery (default: kivosim-<pid>)\n"
    "  --pace                  send no faster than the current baud rate allows\n"
    "  --state-file PATH       where SIGUSR1 and the end write the state as JSON\n"
    "device:\n"
    "  --device pravik|sorvel|old-logger|TEXT   (TEXT: any version text, e.g. \"XYZ 1.00\")\n"
    "  --device-version V      e.g. 2.10 (pravik, sorvel)\n"
    "  --hver LETTER           Pravik hardware revision (default B); none: refused\n"
    "  --battery TEXT          Pravik battery answer (default 87); none: refused\n"
    "  --device-fault NAME[:COMMAND]   echo, error, question, empty, silence, no-terminator,\n"
    "                          loader-active, loader-waiting, babble (from then on one \"x\"\n"
    "                          every --babble-ms, never a terminator), stop-reading (from\n"
    "                          then on take no bytes off the line), last-moment (answer\n"
    "                          after --last-moment-ms) (COMMAND e.g. \"get -batt\")\n"
    "  --babble-ms MS          pause between babbled bytes (default 50)\n"
    "  --last-moment-ms MS     delay of a last-moment answer (default 380)\n"
    "  --device-mode MODE      prompt (default), passthrough or bridge: the mode a killed\n"
    "                          run left the device in\n"
    "sensor:\n"
    "  --no-sensor             nothing on the bus\n"
    "  --sensor-type CODE      type code (default 92); --numeric-type reports it in digits\n"
    "  --sensor-version N      three-digit firmware version (default 400)\n"
    "  --updated-version N     version reported after a reflash (default: the version the\n"
    "                          new image names, 107 for the built-in one)\n"
    "  --address C  --sn TEXT  --no-sn  --cal1 TEXT  --cal2 TEXT  --cal3 TEXT\n"
    "  --no-loader             the sensor answers \"No BSL\" to the loader request\n"
    "  --loader-active         the sensor's loader is already in command mode\n"
    "  --sensor-fault NAME     silent, only-probe, only-after-break, refuse-writes, corrupt\n"
    "  --after-reflash FAULT   from the first restart into new firmware on:\n"
    "                          ignore:NAME (no answer, not stored), drop:NAME (\"OK\", not\n"
    "                          stored), refuse:NAME (\"ERROR\"), NAME one of X#, X5, Xb, XO,\n"
    "                          X9, A (address change); no-type (no sensor type reported)\n"
    "loader:\n"
    "  --loader-refuse N[:LETTER[@K]]   refuse the next N frames (-1: all) of a letter,\n"
    "                          starting once K frames of that letter went through\n"
    "  --loader-silent-after K      the loader stops answering after K commands\n"
    "  --loader-delay MS[:LETTER]   the loader pauses MS before each answer (to a letter)\n"
    "triggers (repeatable; K counts from 1 and may be left out):\n"
    "  --at TRIGGER=ACTION     TRIGGER: frame:L@K (the K-th loader frame of letter L, P:\n"
    "                          the connect probe), sdi:PREFIX@K (pass-through command),\n"
    "                          dev:LINE@K (device command line), ctl:C@K (control character)\n"
    "                          ACTION: power-cycle, silence, notify (prints \"hit TRIGGER\",\n"
    "                          then holds the answer), device-power-cycle\n"
    "  --hold-ms MS            how long notify holds the answer (default 1500)\n"
    "signals:\n"
    "  SIGUSR1 writes the state; SIGHUP power-cycles the sensor; SIGUSR2 power-cycles the\n"
    "  device and the sensor it powers; SIGINT or SIGTERM writes the state and ends\n";

namespace {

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

bool ParseReflashFault(const std::string& text, SimReflashFaults* faults) {
  if (text == "no-type") {
    faults->noType = true;
    return true;
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = text.substr(0, colon);
  const std::string name = text.substr(colon + 1);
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

bool ParseCount(const std::string& text, uint32_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* o, std::string* error) {
  std::string deviceKind = "pravik", deviceVersion, hver = "B", battery = "87";
  uint32_t babbleMs = 0;  // 0: the device's own default
  uint32_t lastMomentMs = 0;
  bool lastMoment = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    std::string v;
    if (a == "--link") {
      if (!value(&o->link)) return false;
    } else if (a == "--name") {
      if (!value(&o->name)) return false;
    } else if (a == "--state-file") {
      if (!value(&o->stateFile)) return false;
    } else if (a == "--pace") {
      o->pace = true;
    } else if (a == "--device") {
      if (!value(&deviceKind)) return false;
    } else if (a == "--device-version") {
      if (!value(&deviceVersion)) return false;
    } else if (a == "--hver") {
      if (!value(&hver)) return false;
    } else if (a == "--battery") {
      if (!value(&battery)) return false;
    } else if (a == "--device-fault") {
      if (!value(&v)) return false;
      std::string command;
      if (std::size_t colon = v.find(':'); colon != std::string::npos) {
        command = v.substr(colon + 1) + "\r";
        v = v.substr(0, colon);
      }
      CommFault fault;
      if (!ParseFault(v, &fault)) {
        *error = "unknown device fault \"" + v + "\"";
        return false;
      }
      o->deviceFaults.emplace_back(fault, command);
    } else if (a == "--babble-ms") {
      if (!value(&v)) return false;
      if (!ParseCount(v, &babbleMs) || babbleMs == 0) {
        *error = "--babble-ms needs a number of milliseconds above 0";
        return false;
      }
    } else if (a == "--last-moment-ms") {
      if (!value(&v)) return false;
      if (!ParseCount(v, &lastMomentMs)) {
        *error = "--last-moment-ms needs a number of milliseconds";
        return false;
      }
      lastMoment = true;
    } else if (a == "--device-mode") {
      if (!value(&v)) return false;
      if (v == "prompt") {
        o->deviceMode = CommDeviceMode::kPrompt;
      } else if (v == "passthrough") {
        o->deviceMode = CommDeviceMode::kPassThrough;
      } else if (v == "bridge") {
        o->deviceMode = CommDeviceMode::kLoaderBridge;
      } else {
        *error = "unknown device mode \"" + v + "\" (prompt, passthrough, bridge)";
        return false;
      }
    } else if (a == "--no-sensor") {
      o->sensor = false;
    } else if (a == "--sensor-type") {
      if (!value(&v)) return false;
      o->sensorConfig.type = std::atoi(v.c_str());
    } else if (a == "--numeric-type") {
      o->sensorConfig.typeIsNumeric = true;
    } else if (a == "--sensor-version") {
      if (!value(&v)) return false;
      o->sensorConfig.version = static_cast<uint32_t>(std::atoi(v.c_str()));
    } else if (a == "--updated-version") {
      if (!value(&v)) return false;
      o->sensorConfig.updatedVersion = static_cast<uint32_t>(std::atoi(v.c_str()));
    } else if (a == "--address") {
      if (!value(&v) || v.size() != 1) {
        *error = "--address needs one character";
        return false;
      }
      o->sensorConfig.address = v[0];
    } else if (a == "--sn") {
      if (!value(&o->sensorConfig.sn)) return false;
    } else if (a == "--no-sn") {
      o->sensorConfig.sn.clear();
    } else if (a == "--cal1") {
      if (!value(&o->sensorConfig.calibration)) return false;
    } else if (a == "--cal2") {
      if (!value(&o->sensorConfig.calibration2)) return false;
    } else if (a == "--cal3") {
      if (!value(&o->sensorConfig.calibrationXO)) return false;
    } else if (a == "--no-loader") {
      o->sensorConfig.hasLoader = false;
    } else if (a == "--loader-active") {
      o->loaderActive = true;
    } else if (a == "--sensor-fault") {
      if (!value(&v)) return false;
      if (!ParseSensorFault(v, &o->sensorFaults)) {
        *error = "unknown sensor fault \"" + v + "\"";
        return false;
      }
    } else if (a == "--after-reflash") {
      if (!value(&v)) return false;
      if (!ParseReflashFault(v, &o->sensorFaults.afterReflash)) {
        *error = "unknown fault after a reflash \"" + v +
                 "\" (ignore:NAME, drop:NAME, refuse:NAME with NAME X#, X5, Xb, XO, X9 or A; "
                 "no-type)";
        return false;
      }
    } else if (a == "--loader-refuse") {
      if (!value(&v)) return false;
      const int count = std::atoi(v.c_str());
      char letter = 0;
      int after = 0;
      if (std::size_t colon = v.find(':'); colon != std::string::npos && colon + 1 < v.size()) {
        letter = v[colon + 1];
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
    } else if (a == "--loader-silent-after") {
      if (!value(&v)) return false;
      o->loaderSilentAfter = std::atoi(v.c_str());
    } else if (a == "--loader-delay") {
      if (!value(&v)) return false;
      const auto ms = static_cast<uint32_t>(std::atoi(v.c_str()));
      if (std::size_t colon = v.find(':'); colon != std::string::npos && colon + 1 < v.size()) {
        o->loaderTap.delayMs = ms;
        o->loaderTap.delayLetter = v[colon + 1];
      } else {
        o->loaderDelayMs = ms;
      }
    } else if (a == "--at") {
      if (!value(&v)) return false;
      std::optional<Trigger> trigger = ParseTrigger(v, error);
      if (!trigger) return false;
      o->triggers.push_back(*trigger);
    } else if (a == "--hold-ms") {
      if (!value(&v)) return false;
      if (!ParseCount(v, &o->holdMs)) {
        *error = "--hold-ms needs a number of milliseconds";
        return false;
      }
    } else {
      *error = "unknown option \"" + a + "\"";
      return false;
    }
  }
  if (deviceKind == "pravik") {
    o->device = PravikConfig(deviceVersion.empty() ? "2.10" : deviceVersion,
                             hver == "none" || hver.empty() ? 0 : hver[0],
                             battery == "none" ? "" : battery);
  } else if (deviceKind == "sorvel") {
    o->device = SorvelConfig(deviceVersion.empty() ? "1.05" : deviceVersion);
  } else if (deviceKind == "old-logger") {
    o->device = OldLoggerConfig();
  } else {
    o->device = OtherDeviceConfig(deviceKind);
  }
  if (babbleMs != 0) o->device.babbleIntervalMs = babbleMs;
  if (lastMoment) o->device.lastMomentMs = lastMomentMs;
  return true;
}

}  // namespace kivo::sim
