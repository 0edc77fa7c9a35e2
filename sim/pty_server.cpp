#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

#include "transport/timing.h"

namespace kivo::sim {

// Writes the endpoint's answers to the master side, paced when asked to.
class PtyServer::Sink : public ReplySink {
 public:
  explicit Sink(PtyServer& server) : server_(server) {}

  void Write(std::string_view bytes) override {
    if (!server_.pacing_) {
      WriteAll(bytes);
      return;
    }
    // 10 bits per character (start, 8 data, stop) at the current rate.
    const int64_t perCharUs = 10'000'000 / server_.baud_.load();
    for (char c : bytes) {
      WriteAll(std::string_view(&c, 1));
      SleepFor(perCharUs);
    }
  }
  void Pause(uint32_t ms) override { SleepForMs(ms); }
  void SetBaud(uint32_t baud) override {
    if (baud != 0) server_.baud_ = baud;
  }

 private:
  void WriteAll(std::string_view bytes) {
    while (!bytes.empty() && server_.masterFd_ >= 0) {
      ssize_t n = write(server_.masterFd_, bytes.data(), bytes.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      if (n <= 0) return;  // the line is gone; the host will notice
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  PtyServer& server_;
};

PtyServer::PtyServer(SimEndpoint& endpoint) : endpoint_(endpoint) {
  char name[PATH_MAX] = {};
  termios raw{};
  cfmakeraw(&raw);
  cfsetspeed(&raw, B9600);
  if (openpty(&masterFd_, &slaveFd_, name, &raw, nullptr) != 0) {
    masterFd_ = slaveFd_ = -1;
    return;
  }
  fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
  fcntl(slaveFd_, F_SETFD, FD_CLOEXEC);
  slavePath_ = name;
  if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
    close(masterFd_);
    close(slaveFd_);
    masterFd_ = slaveFd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Serve(); });
}

PtyServer::~PtyServer() {
  stop_ = true;
  if (wakeFds_[1] >= 0) {
    char c = 0;
    (void)!write(wakeFds_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : {masterFd_, slaveFd_, wakeFds_[0], wakeFds_[1]}) {
    if (fd >= 0) close(fd);
  }
}

void PtyServer::SetPacing(bool on) {
  pacing_ = on;
}

void PtyServer::Inject(std::string_view bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  Sink(*this).Write(bytes);
}

void PtyServer::CloseLine() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Closing both our ends leaves the host's open slave with a hung-up line.
  if (masterFd_ >= 0) close(masterFd_);
  if (slaveFd_ >= 0) close(slaveFd_);
  masterFd_ = slaveFd_ = -1;
  char c = 0;
  (void)!write(wakeFds_[1], &c, 1);
}

void PtyServer::Serve() {
  Sink sink(*this);
  char buffer[4096];
  uint32_t lastTick = MsClock();
  while (!stop_) {
    int master;
    bool takes;
    uint32_t tickMs;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      master = masterFd_;
      takes = endpoint_.TakesBytes();
      tickMs = endpoint_.TickMs();
    }
    // A peer that sends unasked gets its turn on time, reading or not.
    if (tickMs != 0 && master >= 0) {
      const uint32_t now = MsClock();
      if (now - lastTick >= tickMs) {
        lastTick = now;
        std::lock_guard<std::mutex> hold(mutex_);
        if (masterFd_ >= 0) endpoint_.OnTick(sink);
      }
    }
    // The simulator keeps the program's time: a peer's ticks follow the clock's scale.
    const int pollMs = master < 0                    ? -1
                       : tickMs != 0 && tickMs < 100 ? RealWaitMs(static_cast<int>(tickMs))
                                                     : 100;
    // A peer that takes no bytes leaves them in the line: only the wake pipe is watched.
    pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {master, POLLIN, 0}};
    int ready = poll(fds, master >= 0 && takes ? 2 : 1, pollMs);
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      char drain[16];
      (void)!read(wakeFds_[0], drain, sizeof drain);
      continue;
    }
    if (master < 0 || !takes || !(fds[1].revents & POLLIN)) {
      // No host has the line open (POLLHUP): wait a little instead of spinning.
      if (master >= 0 && takes && (fds[1].revents & POLLHUP)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (pacing_) {
      // The host's characters take their time on the wire too before the device has them.
      SleepFor(10'000'000LL * n / baud_.load());
    }
    std::lock_guard<std::mutex> hold(mutex_);
    if (masterFd_ < 0) continue;
    endpoint_.OnHostBytes(std::string_view(buffer, static_cast<std::size_t>(n)), sink);
  }
}

}  // namespace kivo::sim
