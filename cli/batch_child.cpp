/*
 * Runs one port's process for the batch and watches it without ever blocking: Start spawns the
 * child in its own process group and makes both pipes non-blocking, Read drains one pipe whenever
 * it has data, and Reap collects the exit status once the process has ended. Standard output is
 * kept whole for later, while standard error is cut into lines for a callback. A pipe that reaches
 * its end is closed and its descriptor set to -1, so Done becomes true once the process is reaped
 * and both pipes are closed.
 */
#include "cli/batch_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "transport/child_spawn_posix.h"

namespace kivo::cli {

// Only the pipes still open are closed; the child itself is neither signalled nor waited for here.
PortRun::~PortRun() {
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

bool PortRun::Start(const std::string& program, const std::vector<std::string>& argv,
                    std::string* error) {
  SpawnRequest request;
  request.argv = argv;
  // argv must hold at least one element, because its first slot is overwritten with the program to
  // run.
  request.argv[0] = program;
  // Its own process group: a Ctrl-C on the terminal reaches the batch alone, which
  // passes it on to every run once.
  request.ownProcessGroup = true;
  SpawnedChild child;
  if (const int failed = SpawnChild(request, &child); failed != 0) {
    *error = "cannot start " + program + ": " + std::strerror(failed);
    return false;
  }
  pid_ = child.pid;
  outFd_ = child.outFd;
  errFd_ = child.errFd;
  // Without O_NONBLOCK a read on an idle pipe would stall the whole batch; with it, Read returns
  // on EAGAIN.
  fcntl(outFd_, F_SETFL, fcntl(outFd_, F_GETFL) | O_NONBLOCK);
  fcntl(errFd_, F_SETFL, fcntl(errFd_, F_GETFL) | O_NONBLOCK);
  started_ = lastHeard_ = Clock::now();
  return true;
}

void PortRun::Read(int fd, const std::function<void(const std::string&)>& onLine) {
  // A descriptor that is not one of this run's open pipes, including one already closed, is
  // ignored.
  if (fd < 0 || (fd != outFd_ && fd != errFd_)) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of file (0) or a read error other than the ones above ends the pipe the same way.
    if (n <= 0) break;
    lastHeard_ = Clock::now();
    if (fd == outFd_) {
      out_.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // Standard error is split at each '\n', and the newline is dropped. The chunk "ab\ncd" sends
    // "ab" and keeps "cd" until more arrives or the pipe ends.
    partialLine_.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end = partialLine_.find('\n'); end != std::string::npos;
         end = partialLine_.find('\n')) {
      onLine(partialLine_.substr(0, end));
      partialLine_.erase(0, end + 1);
    }
  }
  // The end of the pipe (or an error reading it): a last unfinished line still counts.
  if (fd == errFd_) {
    if (!partialLine_.empty()) onLine(partialLine_);
    partialLine_.clear();
    errFd_ = -1;
  } else {
    outFd_ = -1;
  }
  close(fd);
}

bool PortRun::Reap() {
  if (reaped_) return true;
  // A run that never started counts as reaped, so Done does not wait on it forever.
  if (pid_ <= 0) {
    reaped_ = true;
    return true;
  }
  int status = 0;
  // WNOHANG makes this a check rather than a wait: it returns at once when the child is still
  // running.
  const pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done != pid_) return false;
  waitStatus_ = status;
  reaped_ = true;
  ended_ = Clock::now();
  return true;
}

void PortRun::Signal(int signal) {
  // No signal is sent once the process has been reaped, since its pid may then belong to another
  // process.
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

bool PortRun::Exited() const {
  return reaped_ && pid_ > 0 && WIFEXITED(waitStatus_);
}

int PortRun::ExitStatus() const {
  return Exited() ? WEXITSTATUS(waitStatus_) : -1;
}

int PortRun::TermSignal() const {
  return reaped_ && pid_ > 0 && WIFSIGNALED(waitStatus_) ? WTERMSIG(waitStatus_) : 0;
}

double PortRun::Seconds() const {
  // A run that never started reports zero seconds; a live one counts up to now.
  if (pid_ <= 0) return 0;
  const Clock::time_point end = reaped_ ? ended_ : Clock::now();
  return std::chrono::duration<double>(end - started_).count();
}

}  // namespace kivo::cli
