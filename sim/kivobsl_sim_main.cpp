// kivobsl-sim: a simulated communication device with a digital sensor (and its
// resident loader) on its SDI-12 bus, served on a pseudo-terminal, so the updater
// can be tried and tested without hardware.
//
//   kivobsl-sim [options]            prints the line's path, then serves until stopped
//   SIGUSR1   writes the sensor's state as JSON (--state-file, else standard output)
//   SIGHUP    restarts the sensor as if its power had been cycled (a loader gone
//             silent, --loader-silent-after, answers again)
//   SIGINT / SIGTERM   writes the state (with --state-file) and ends
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pty_server.h"
#include "sim/sim_comm_device.h"
#include "sim/sim_logger_options.h"
#include "sim/sim_sensor.h"
#include "transport/comm_port_enum.h"

namespace {

using namespace kivo::sim;

const char* kUsage =
    "usage: kivobsl-sim [options]\n"
    "line:\n"
    "  --link PATH             also make PATH a link to the line\n"
    "  --name NAME             list the line as NAME for port discovery (default: kivosim-<pid>)\n"
    "  --pace                  send no faster than the current baud rate allows\n"
    "  --state-file PATH       where SIGUSR1 and the end write the sensor's state as JSON\n"
    "device:\n"
    "  --device pravik|sorvel|old-logger|TEXT   (TEXT: any version text, e.g. \"XYZ 1.00\")\n"
    "  --device-version V      e.g. 2.10 (pravik, sorvel)\n"
    "  --hver LETTER           Pravik hardware revision (default B); none: refused\n"
    "  --battery TEXT          Pravik battery answer (default 87); none: refused\n"
    "  --device-fault NAME[:COMMAND]   echo, error, question, empty, silence, no-terminator,\n"
    "                          loader-active, loader-waiting (COMMAND e.g. \"get -batt\")\n"
    "sensor:\n"
    "  --no-sensor             nothing on the bus\n"
    "  --sensor-type CODE      type code (default 92); --numeric-type reports it in digits\n"
    "  --sensor-version N      three-digit firmware version (default 400)\n"
    "  --updated-version N     version reported after a reflash (default: unchanged)\n"
    "  --address C  --sn TEXT  --no-sn  --cal1 TEXT  --cal2 TEXT  --cal3 TEXT\n"
    "  --no-loader             the sensor answers \"No BSL\" to the loader request\n"
    "  --loader-active         the sensor's loader is already in command mode\n"
    "  --sensor-fault NAME     silent, only-probe, only-after-break, refuse-writes, corrupt\n"
    "loader:\n"
    "  --loader-refuse N[:LETTER[@K]]   refuse the next N frames (-1: all) of a letter,\n"
    "                          starting once K frames of that letter went through\n"
    "  --loader-silent-after K      the loader stops answering after K commands\n"
    "  --loader-delay MS[:LETTER]   the loader pauses MS before each answer (to a letter)\n";

struct Options {
  std::string link, name, stateFile;
  bool pace = false;
  bool sensor = true;
  bool loaderActive = false;
  CommDeviceConfig device = PravikConfig();
  std::vector<std::pair<CommFault, std::string>> deviceFaults;
  SimSensorConfig sensorConfig;
  std::vector<std::string> sensorFaults;
  int loaderRefuse = 0;
  char loaderRefuseLetter = 0;
  int loaderRefuseAfter = 0;
  int loaderSilentAfter = -1;
  int loaderDelayMs = 0;
  char loaderDelayLetter = 0;
  LoggerOptions logger;
};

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
               {"loader-waiting", CommFault::kLoaderWaiting}};
  for (const Name& n : names) {
    if (name == n.text) {
      *fault = n.fault;
      return true;
    }
  }
  return false;
}

bool Parse(int argc, char** argv, Options* o, std::string* error) {
  std::string deviceKind = "pravik", deviceVersion, hver = "B", battery = "87";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *error = a + " needs a value";
        return false;
      }
      *into = argv[++i];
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
      o->sensorFaults.push_back(v);
    } else if (a == "--loader-refuse") {
      if (!value(&v)) return false;
      o->loaderRefuse = std::atoi(v.c_str());
      if (std::size_t colon = v.find(':'); colon != std::string::npos && colon + 1 < v.size()) {
        o->loaderRefuseLetter = v[colon + 1];
        if (colon + 2 < v.size() && v[colon + 2] == '@') {
          o->loaderRefuseAfter = std::atoi(v.c_str() + colon + 3);
        }
      }
    } else if (a == "--loader-silent-after") {
      if (!value(&v)) return false;
      o->loaderSilentAfter = std::atoi(v.c_str());
    } else if (a == "--loader-delay") {
      if (!value(&v)) return false;
      o->loaderDelayMs = std::atoi(v.c_str());
      if (std::size_t colon = v.find(':'); colon != std::string::npos && colon + 1 < v.size()) {
        o->loaderDelayLetter = v[colon + 1];
      }
    } else if (int taken = ParseLoggerOption(argc, argv, &i, &o->logger, error); taken != 0) {
      if (taken < 0) return false;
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
  for (const std::string& f : o->sensorFaults) {
    if (f != "silent" && f != "only-probe" && f != "only-after-break" && f != "refuse-writes" &&
        f != "corrupt") {
      *error = "unknown sensor fault \"" + f + "\"";
      return false;
    }
  }
  return true;
}

void ApplySensorFaults(const Options& o, SimSensor& sensor) {
  SimSensorFaults& faults = sensor.Faults();
  for (const std::string& f : o.sensorFaults) {
    if (f == "silent") faults.silent = true;
    if (f == "only-probe") faults.onlyProbe = true;
    if (f == "only-after-break") faults.onlyAfterBreak = true;
    if (f == "refuse-writes") faults.refuseWrites = true;
    if (f == "corrupt") faults.corruptReflash = true;
  }
  SimLoader& loader = sensor.ResidentLoader();
  if (o.loaderActive) loader.SetState(LoaderState::kCommandMode);
  if (o.loaderRefuse != 0 && o.loaderRefuseAfter <= 0) {
    loader.RefuseNext(o.loaderRefuse, o.loaderRefuseLetter);
  }
  if (o.loaderSilentAfter >= 0) loader.GoSilent(o.loaderSilentAfter);
  if (o.loaderDelayLetter == 0) loader.SetAnswerDelay(static_cast<uint32_t>(o.loaderDelayMs));
}

// The sensor's bus, with the loader bridge passing the host's bytes one at a time
// so that a fault can start between two frames or hit frames of one letter only:
// "--loader-refuse -1:X@4" lets the four INFO segments be erased and refuses the
// main flash; "--loader-delay 10:W" slows the upload alone.
class LoaderTap : public SdiBus, public SimEndpoint {
 public:
  LoaderTap(SimSensor& sensor, const Options& o) : sensor_(sensor), o_(o) {
    refuseAfter_ = o.loaderRefuseAfter;
  }
  static bool Needed(const Options& o) {
    return (o.loaderRefuse != 0 && o.loaderRefuseAfter > 0) ||
           (o.loaderDelayMs > 0 && o.loaderDelayLetter != 0);
  }

  std::string Command(std::string_view command) override { return sensor_.Command(command); }
  void Break() override { sensor_.Break(); }
  SimEndpoint* Loader() override { return sensor_.Loader() != nullptr ? this : nullptr; }

  void OnHostBytes(std::string_view bytes, ReplySink& out) override {
    SimLoader& loader = sensor_.ResidentLoader();
    for (char c : bytes) {
      if (c != '\r') {
        // "P" at the start of a line is the connect probe, not a frame.
        if (first_ == 0 && c != 'P') first_ = c;
        loader.OnHostBytes(std::string_view(&c, 1), out);
        continue;
      }
      if (first_ != 0 && first_ == o_.loaderDelayLetter) {
        out.Pause(static_cast<uint32_t>(o_.loaderDelayMs));
      }
      loader.OnHostBytes(std::string_view(&c, 1), out);
      if (first_ != 0 && first_ == o_.loaderRefuseLetter && refuseAfter_ > 0 &&
          --refuseAfter_ == 0) {
        loader.RefuseNext(o_.loaderRefuse, o_.loaderRefuseLetter);
      }
      first_ = 0;
    }
  }

 private:
  SimSensor& sensor_;
  const Options& o_;
  int refuseAfter_ = 0;
  char first_ = 0;  // the letter of the frame being received
};

// Written beside the target and renamed over it, so a reader never sees half a file.
void WriteState(const std::string& path, const std::string& json) {
  if (path.empty()) {
    std::printf("%s\n", json.c_str());
    std::fflush(stdout);
    return;
  }
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << json << "\n";
  }
  std::rename(temp.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    std::fputs(kLoggerUsage, stdout);
    return 0;
  }
  if (!Parse(argc, argv, &o, &error)) {
    std::fprintf(stderr, "kivobsl-sim: %s\n%s%s", error.c_str(), kUsage, kLoggerUsage);
    return 2;
  }
  std::unique_ptr<LoggerEndpoint> logger;
  if (o.logger.enabled) {
    logger = std::make_unique<LoggerEndpoint>(o.logger, &error);
    if (!logger->Ok()) {
      std::fprintf(stderr, "kivobsl-sim: %s\n", error.c_str());
      return 2;
    }
  }

  // Signals are taken synchronously by this thread; the line's thread never sees them.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SimSensor sensor(o.sensorConfig);
  ApplySensorFaults(o, sensor);
  LoaderTap tap(sensor, o);
  SdiBus* bus = LoaderTap::Needed(o) ? static_cast<SdiBus*>(&tap) : &sensor;
  SimCommDevice device(o.device, o.sensor ? bus : nullptr);
  for (const auto& [fault, command] : o.deviceFaults) device.Inject(fault, command);
  PtyServer line(logger ? logger->Endpoint() : static_cast<SimEndpoint&>(device));
  if (!line.Ok()) {
    std::fprintf(stderr, "kivobsl-sim: could not open a pseudo-terminal\n");
    return 1;
  }
  line.SetPacing(o.pace);

  namespace fs = std::filesystem;
  std::vector<std::string> links;
  std::error_code ignored;
  if (!o.link.empty()) {
    fs::remove(o.link, ignored);
    fs::create_symlink(line.SlavePath(), o.link, ignored);
    if (ignored) {
      std::fprintf(stderr, "kivobsl-sim: could not make the link %s: %s\n", o.link.c_str(),
                   ignored.message().c_str());
      return 1;
    }
    links.push_back(o.link);
  }
  // A link in the simulator folder lets port discovery list this line.
  std::string folder = kivo::SimulatorLinkFolder();
  fs::create_directories(folder, ignored);
  std::string listed =
      folder + "/" + (o.name.empty() ? "kivosim-" + std::to_string(getpid()) : o.name);
  fs::remove(listed, ignored);
  fs::create_symlink(line.SlavePath(), listed, ignored);
  if (!ignored) links.push_back(listed);

  std::printf("%s\n", o.link.empty() ? line.SlavePath().c_str() : o.link.c_str());
  std::fflush(stdout);

  auto state = [&] {
    auto hold = line.Lock();
    return kivo::sim::ToJson(sensor.State());
  };
  for (;;) {
    int s = 0;
    if (sigwait(&signals, &s) != 0) continue;
    if (s == SIGUSR1) {
      WriteState(o.stateFile, state());
    } else if (s == SIGHUP) {
      auto hold = line.Lock();
      sensor.ResidentLoader().Wake();
      // After a power cycle a sensor whose flash is not intact stays in its loader.
      sensor.ResidentLoader().SetState(
          sensor.FirmwareIntact() ? LoaderState::kNotRunning : LoaderState::kWaitingForConnection);
    } else {
      break;
    }
  }
  if (!o.stateFile.empty()) WriteState(o.stateFile, state());
  for (const std::string& link : links) fs::remove(link, ignored);
  return 0;
}
