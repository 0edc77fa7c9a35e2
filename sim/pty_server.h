// A pseudo-terminal pair whose master side is served by a SimEndpoint on a
// thread of its own. The host opens SlavePath() with the real serial driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "sim/sim_endpoint.h"

namespace kivo::sim {

class PtyServer {
 public:
  // Opens the pair (raw mode) and starts serving. Check Ok().
  explicit PtyServer(SimEndpoint& endpoint);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  bool Ok() const { return masterFd_ >= 0; }
  const std::string& SlavePath() const { return slavePath_; }

  // Characters cross the line no faster than the current baud rate allows (10 bits
  // each), both ways: the host's bytes reach the endpoint late, its answers leave slowly.
  void SetPacing(bool on);
  bool Pacing() const { return pacing_; }
  uint32_t Baud() const { return baud_; }
  // The rate the pacing follows, when the device changed it outside a host write
  // (a device restarted from outside comes back at 9600).
  void SetBaud(uint32_t baud) {
    if (baud != 0) baud_ = baud;
  }

  // Sends bytes to the host unasked (line noise, a late answer).
  void Inject(std::string_view bytes);

  // Makes the line vanish: closes the master side, as if the adapter was unplugged.
  void CloseLine();

  // Holds the endpoint still: the serving thread takes this lock around every
  // call into the endpoint, so a test may inspect or reconfigure it safely.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

 private:
  class Sink;
  void Serve();

  SimEndpoint& endpoint_;
  int masterFd_ = -1;
  int slaveFd_ = -1;  // kept open so the line exists before and between host opens
  int wakeFds_[2] = {-1, -1};
  std::string slavePath_;
  std::atomic<bool> pacing_{false};
  std::atomic<uint32_t> baud_{9600};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::thread thread_;
};

}  // namespace kivo::sim
