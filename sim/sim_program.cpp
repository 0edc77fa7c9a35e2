// kivobsl-sim: a simulated communication device with a digital sensor (and its
// resident loader) on its SDI-12 bus, served on a pseudo-terminal, so the updater
// can be tried and tested without hardware.
//
//   kivobsl-sim [options]            prints the line's path, then serves until stopped
//   SIGUSR1   writes the sensor's state as JSON (--state-file, else standard output)
//   SIGHUP    restarts the sensor as if its power had been cycled (a loader gone
//             silent, --loader-silent-after, answers again)
//   SIGUSR2   restarts the communication device (prompt, 9600 baud), and with it
//             the sensor, whose bus it powers
//   SIGINT / SIGTERM   writes the state (with --state-file) and ends
//
// main() itself is kivobsl_sim_main.cpp; the tests' build starts SimMain on a clock
// of its own.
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
#include "sim/sim_logger_options.h"
#include "sim/sim_options.h"
#include "sim/sim_program.h"
#include "sim/sim_rig.h"
#include "transport/comm_port_enum.h"

namespace {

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

namespace kivo::sim {

int SimMain(int argc, char** argv) {
  SimOptions o;
  if (const int status = ParseSimCommandLine({argv + 1, argv + argc}, &o); status >= 0) {
    return status;
  }
  std::string error;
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
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // "hit ..." lines go out at once: whoever watches acts on them while the answer is held.
  SimRig rig(o, [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  PtyServer line(logger ? logger->Endpoint() : rig.Endpoint());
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
    return rig.StateJson();
  };
  for (;;) {
    int s = 0;
    if (sigwait(&signals, &s) != 0) continue;
    if (s == SIGUSR1) {
      WriteState(o.stateFile, state());
    } else if (s == SIGHUP) {
      auto hold = line.Lock();
      rig.PowerCycleSensor();
    } else if (s == SIGUSR2) {
      auto hold = line.Lock();
      rig.PowerCycleDevice();
      line.SetBaud(9600);
    } else {
      break;
    }
  }
  if (!o.stateFile.empty()) WriteState(o.stateFile, state());
  for (const std::string& link : links) fs::remove(link, ignored);
  return 0;
}

}  // namespace kivo::sim
