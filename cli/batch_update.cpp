#include "cli/batch_update.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/window_texts.h"
#include "cli/batch_child.h"
#include "cli/batch_display.h"
#include "cli/batch_ports.h"
#include "cli/batch_report.h"
#include "cli/cli_messages.h"
#include "cli/data_folder.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "loader/kivo_bsl_host.h"
#include "transport/kivo_log.h"

namespace kivo::cli {
namespace {

// A run that writes nothing for this long is taken for hung and asked to stop; one
// that is still there after the grace is killed. The slowest step of a paced run
// reports progress every few seconds.
constexpr auto kSilenceLimit = std::chrono::minutes(5);
constexpr auto kStopGrace = std::chrono::seconds(60);
constexpr int kPollMs = 250;

volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int signal) {
  gStopSignal = signal;
}

int Usage(const CliOptions& o, const std::string& error) {
  std::fprintf(stderr, "kivobsl-cli: %s\n", error.c_str());
  if (o.json) {
    const Json json = {
        {"status", kExitUsage}, {"seconds", 0}, {"error", error}, {"ports", Json::array()}};
    std::fputs(JsonLine(json).c_str(), stdout);
  }
  return kExitUsage;
}

// A firmware file every run would refuse is refused once, before any run starts.
bool FirmwareReadable(const CliOptions& o, const std::string& windowTitle, std::string* error) {
  if (o.firmware.empty()) return true;
  KivoBSLHost loader(nullptr);
  const int result = loader.BSLLoadTIFile(o.firmware.c_str());
  if (result >= 0) return true;
  *error = FirmwareFileMessage(result, o.firmware, windowTitle);
  return false;
}

// The command line of one port's run: the batch's own choices, the shared data
// folder, the port's log, and an answer for every question (Cancel without --yes).
std::vector<std::string> RunArguments(const CliOptions& o, const std::string& program,
                                      const std::string& port, const std::string& dataFolder,
                                      const std::string& log) {
  std::vector<std::string> argv = {program,    "update", "--port", port,    "--data-dir",
                                   dataFolder, "--log",  log,      "--json"};
  argv.push_back(o.yes ? "--yes" : "--no");
  // A sensor that cannot tell its serial number is never given another port's capture.
  argv.push_back("--this-port-only");
  if (!o.firmware.empty()) argv.insert(argv.end(), {"--firmware", o.firmware});
  if (o.targetGiven) argv.insert(argv.end(), {"--target", std::to_string(o.target)});
  if (o.rep) argv.push_back("--rep");
  if (o.factory) argv.push_back("--factory");
  return argv;
}

class StopSignals {
 public:
  // Stop signals are held back except while the batch waits in ppoll, so none is
  // missed between a check and the wait. A closed pipe is an error, not a death; the
  // runs inherit that, so a run whose batch is gone still finishes with its sensor.
  StopSignals() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
    sigprocmask(SIG_BLOCK, &stops, &saved_);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    waitMask_ = saved_;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&waitMask_, s);
  }
  ~StopSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  const sigset_t* WaitMask() const { return &waitMask_; }

 private:
  sigset_t saved_{};
  sigset_t waitMask_{};
};

}  // namespace

bool IsBatchUpdate(const CliOptions& options) {
  return options.command == "update" && (options.ports.size() > 1 || !options.portsFrom.empty());
}

int RunBatchUpdate(const CliOptions& o, const char* argv0) {
  std::string error;
  std::vector<std::string> ports;
  if (!CollectBatchPorts(o, &ports, &error)) return Usage(o, error);
  if (!o.log.empty()) {
    return Usage(o, "--log names one run's log; a batch writes one log per port");
  }
  if (!o.from.empty()) {
    return Usage(o, "--from names one sensor's settings; a batch updates many sensors");
  }
  const std::string dataFolder = ChooseDataFolder(o, &error);  // shared by every run
  if (dataFolder.empty()) return Usage(o, error);

  UpdaterState state;
  CommandLineSwitches switches;
  switches.repMode = o.rep || o.factory;
  switches.factoryMode = o.factory;
  PrepareStartupState(state, switches, dataFolder);
  if (o.targetGiven) SetTargetSensor(state, o.target);
  if (!FirmwareReadable(o, state.windowTitle, &error)) return Usage(o, error);
  const std::vector<std::string> logs = PortLogPaths(dataFolder, state.windowTitle, ports);

  const bool live = isatty(STDERR_FILENO) != 0;
  std::fprintf(stderr, "%s: updating %zu ports at once\nLogs: %s.<port>.errors.txt\n",
               state.windowTitle.c_str(), ports.size(),
               (dataFolder + "/" + state.windowTitle).c_str());
  std::fflush(stderr);

  StopSignals signals;
  // /proc/self/exe is this very program even if its file was replaced meanwhile.
  const std::string self = access("/proc/self/exe", X_OK) == 0 ? "/proc/self/exe" : argv0;
  const auto started = PortRun::Clock::now();
  std::vector<std::unique_ptr<PortRun>> runs;
  std::vector<StopReason> stopped(ports.size(), StopReason::kNone);
  std::vector<PortRun::Clock::time_point> stopAsked(ports.size());
  std::vector<bool> ended(ports.size(), false);
  BatchDisplay display(stderr, live, ports);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    runs.push_back(std::make_unique<PortRun>(ports[i]));
    std::string why;
    if (!runs[i]->Start(self, RunArguments(o, argv0, ports[i], dataFolder, logs[i]), &why)) {
      display.RunLine(i, "== Not Started (error) ==");
      std::fprintf(stderr, "kivobsl-cli: %s: %s\n", ports[i].c_str(), why.c_str());
    }
  }

  std::vector<PortResult> results(ports.size());
  bool interrupted = false;
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> owner;
    bool allDone = true;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      for (int fd : {runs[i]->OutFd(), runs[i]->ErrFd()}) {
        if (fd < 0) continue;
        fds.push_back({fd, POLLIN, 0});
        owner.push_back(i);
      }
      allDone = allDone && ended[i];
    }
    if (allDone) break;
    display.Tick();
    const timespec wait = {0, kPollMs * 1000000L};
    const int ready = ppoll(fds.data(), fds.size(), &wait, signals.WaitMask());
    if (ready < 0 && errno != EINTR) usleep(kPollMs * 1000);  // no run is left behind

    if (const int s = gStopSignal; s != 0) {
      gStopSignal = 0;
      interrupted = true;
      for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i]->Signal(s);
        if (stopped[i] == StopReason::kNone) stopped[i] = StopReason::kInterrupt;
      }
    }
    for (std::size_t k = 0; ready > 0 && k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      const std::size_t i = owner[k];
      runs[i]->Read(fds[k].fd,
                    [&display, i](const std::string& line) { display.RunLine(i, line); });
    }
    const auto now = PortRun::Clock::now();
    for (std::size_t i = 0; i < runs.size(); ++i) {
      PortRun& run = *runs[i];
      if (ended[i]) continue;
      run.Reap();
      if (run.Done()) {
        ended[i] = true;
        results[i] = SummarizeRun(run, logs[i], stopped[i]);
        display.Ended(i, EndedText(results[i]));
        continue;
      }
      // A run gone silent is stopped like an interrupted one, then killed.
      if (stopped[i] != StopReason::kSilent && now - run.LastHeard() > kSilenceLimit) {
        stopped[i] = StopReason::kSilent;
        stopAsked[i] = now;
        run.Signal(SIGTERM);
      } else if (stopped[i] == StopReason::kSilent && now - stopAsked[i] > kStopGrace) {
        run.Signal(SIGKILL);
      }
    }
  }
  display.Close();
  const double seconds = std::chrono::duration<double>(PortRun::Clock::now() - started).count();
  const int status = BatchStatus(results);

  KivoLog log(state.errorsPath, kLogError, false);
  for (const PortResult& r : results) {
    log.Print(kLogError, "KivoBSL Batch", "%s: %s (exit status %d) in %d s; its log is %s",
              r.port.c_str(), r.outcome.c_str(), r.status, static_cast<int>(r.seconds),
              r.log.c_str());
  }
  if (interrupted) std::fprintf(stderr, "Batch stopped: every run was asked to stop.\n");
  const std::string table = ResultTable(results, dataFolder, seconds);
  if (o.json) {
    std::fprintf(stderr, "\n%s", table.c_str());
    std::fputs(BatchJson(status, seconds, results).c_str(), stdout);
  } else {
    std::fputs(("\n" + table).c_str(), stdout);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace kivo::cli
