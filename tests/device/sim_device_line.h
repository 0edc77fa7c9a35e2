// A simulated communication device served on a pseudo-terminal, with a traffic-level
// log in a temporary folder: the line the device and protocol tests talk over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/pty_server.h"
#include "sim/sim_comm_device.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo::test {

class SimDeviceLine {
 public:
  explicit SimDeviceLine(sim::CommDeviceConfig config = sim::PravikConfig())
      : log(dir.File("device.log"), kLogTraffic, true), device(std::move(config)), server(device) {}

  const char* Path() const { return server.SlavePath().c_str(); }

  // Runs `change` on the device while the line holds still.
  template <typename F>
  auto With(F change) {
    auto hold = server.Lock();
    return change(device);
  }
  std::vector<std::string> Received() {
    return With([](sim::SimCommDevice& d) { return d.Received(); });
  }
  int Count(std::string_view item) {
    return With([item](sim::SimCommDevice& d) { return d.Count(item); });
  }
  bool Logged(const std::string& needle) const { return LogContains(log.Path(), needle); }

  TempDir dir;
  KivoLog log;
  sim::SimCommDevice device;
  sim::PtyServer server;  // last: stops serving before the device goes away
};

}  // namespace kivo::test
