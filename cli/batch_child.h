// One port's run in a batch: a kivobsl-cli process of its own, started with standard
// input from /dev/null and its standard output (the run's JSON) and standard error
// (progress, reports) in pipes the batch reads without ever blocking on it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kivo::cli {

class PortRun {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PortRun(std::string port) : port_(std::move(port)) {}
  ~PortRun();
  PortRun(const PortRun&) = delete;
  PortRun& operator=(const PortRun&) = delete;

  // Starts `program` with `argv` (argv[0] included) in a process group of its own,
  // with no signal blocked. False with `error` set when it could not be started.
  bool Start(const std::string& program, const std::vector<std::string>& argv, std::string* error);

  const std::string& Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  int OutFd() const { return outFd_; }
  int ErrFd() const { return errFd_; }

  // Reads what is waiting on `fd` (one of the two pipes); every whole line of
  // standard error goes to `onLine`. A pipe at its end is closed.
  void Read(int fd, const std::function<void(const std::string&)>& onLine);
  // Collects the process once it has ended; true when it has (now or before).
  bool Reap();
  // Ended, and both pipes read to their end.
  bool Done() const { return reaped_ && outFd_ < 0 && errFd_ < 0; }
  void Signal(int signal);

  const std::string& Out() const { return out_; }
  bool Exited() const;     // ended by exit(), not by a signal
  int ExitStatus() const;  // meaningful when Exited()
  int TermSignal() const;  // the signal that ended it, 0 when none
  double Seconds() const;  // from the start to its end (or to now)
  Clock::time_point LastHeard() const { return lastHeard_; }

 private:
  std::string port_;
  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string partialLine_;
  bool reaped_ = false;
  int waitStatus_ = 0;
  Clock::time_point started_{};
  Clock::time_point ended_{};
  Clock::time_point lastHeard_{};
};

}  // namespace kivo::cli
