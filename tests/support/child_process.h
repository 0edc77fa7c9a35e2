// A program started by a test: standard input from /dev/null, standard output (and
// optionally standard error) into pipes the test reads while the program runs.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "transport/child_spawn_posix.h"

namespace kivo::test {

class ChildProcess {
 public:
  // `argv[0]` is the program's path. `env` holds "NAME=value" entries that replace
  // or extend the test's own environment. Without `captureErr` the child writes
  // its standard error where the test does, so its complaints show in the output.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool captureErr) {
    SpawnRequest request;
    request.argv = argv;
    request.env = env;
    request.captureErr = captureErr;
    SpawnedChild child;
    if (SpawnChild(request, &child) != 0) return;
    pid_ = child.pid;
    outFd_ = child.outFd;
    errFd_ = child.errFd;
  }

  // A child still running is killed: a failed test leaves nothing behind.
  ~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Reap();
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  const std::string& Out() const { return out_; }
  const std::string& Err() const { return err_; }

  // Collects output until `done(out, err)` holds, both pipes have closed or
  // `timeoutMs` has passed. Returns whether `done` held.
  bool ReadUntil(const std::function<bool(const std::string&, const std::string&)>& done,
                 int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done(out_, err_)) {
      pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
      if (outFd_ < 0 && errFd_ < 0) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (poll(fds, 2, static_cast<int>(left.count())) < 0) return false;
      Drain(fds[0], outFd_, out_);
      Drain(fds[1], errFd_, err_);
    }
    return true;
  }

  // Reads to the end and waits for the child. False (the child then killed) when it
  // did not finish within `timeoutMs`.
  bool Finish(int timeoutMs) {
    const bool closed = ReadUntil(
        [this](const std::string&, const std::string&) { return outFd_ < 0 && errFd_ < 0; },
        timeoutMs);
    if (!closed) kill(pid_, SIGKILL);
    Reap();
    return closed;
  }

  void Signal(int signal) const {
    if (pid_ > 0 && !reaped_) kill(pid_, signal);
  }

  // Waits up to `timeoutMs` for the child to end by itself; kills it after that.
  void Stop(int signal, int timeoutMs) {
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (waitpid(pid_, &status_, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        break;
      }
      usleep(10000);
    }
    Reap();
  }

  // The exit status; -1 when the child did not exit normally (killed by a signal).
  int ExitCode() const { return reaped_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  static void Drain(const pollfd& polled, int& fd, std::string& into) {
    if (fd < 0 || (polled.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
    } else {
      close(fd);
      fd = -1;
    }
  }

  void Reap() {
    if (reaped_ || pid_ <= 0) return;
    // After a WNOHANG success above, status_ is already set and this fails harmlessly.
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) status_ = status;
    reaped_ = true;
  }

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string out_;
  std::string err_;
  int status_ = 0;
  bool reaped_ = false;
};

}  // namespace kivo::test
