// A simulated data logger on a pseudo-terminal, reached directly or over a
// simulated radio link, with a traffic-level log in a temporary folder, and a
// device context connected to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "device/connect_params.h"
#include "device/device_connection.h"
#include "device/device_options.h"
#include "device/kivo_serial.h"
#include "sim/pty_server.h"
#include "sim/sim_logger.h"
#include "sim/sim_radio_link.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo::test {

enum class Reach { kDirect, kRadio };

class SimLoggerLine {
 public:
  explicit SimLoggerLine(sim::LoggerConfig config = sim::TuvarConfig(),
                         Reach reach = Reach::kDirect)
      : log(dir.File("device.log"), kLogTraffic, true),
        logger(std::move(config)),
        link(logger),
        reach_(reach),
        server(reach == Reach::kDirect ? static_cast<sim::SimEndpoint&>(logger)
                                       : static_cast<sim::SimEndpoint&>(link)) {}

  const char* Path() const { return server.SlavePath().c_str(); }

  // Runs `change` while the line holds still.
  template <typename F>
  auto With(F change) {
    auto hold = server.Lock();
    return change(logger, link);
  }
  // Lines the logger (direct) or the radio link received, in order.
  std::vector<std::string> Received() {
    return With([this](sim::SimLogger& l, sim::SimRadioLink& r) {
      return reach_ == Reach::kDirect ? l.Received() : r.Received();
    });
  }
  int Count(std::string_view item) {
    return With([this, item](sim::SimLogger& l, sim::SimRadioLink& r) {
      return reach_ == Reach::kDirect ? l.Count(item) : r.Count(item);
    });
  }
  void ClearReceived() {
    With([](sim::SimLogger& l, sim::SimRadioLink& r) {
      l.ClearReceived();
      r.ClearReceived();
    });
  }
  bool Logged(const std::string& needle) const { return LogContains(log.Path(), needle); }

  TempDir dir;
  KivoLog log;
  sim::SimLogger logger;
  sim::SimRadioLink link;

 private:
  Reach reach_;

 public:
  sim::PtyServer server;  // last: stops serving before the logger goes away
};

// A context connected to a simulated logger: directly (identified with
// "get -ver\r") or over the radio by name.
class LoggerTest : public testing::Test {
 protected:
  void Start(sim::LoggerConfig config, Reach reach = Reach::kDirect, uint32_t tries = 0) {
    line = std::make_unique<SimLoggerLine>(std::move(config), reach);
    ASSERT_EQ(InitDeviceContext(context, &line->log), 1);
    if (tries != 0) {
      DeviceOptions options;
      options.serialTries = tries;
      options.radioTries = tries;
      ASSERT_EQ(ConfigureDevice(context, &options, true), 1);
    }
  }
  // Starts and connects; the line's record is cleared afterwards.
  void Connect(sim::LoggerConfig config, Reach reach = Reach::kDirect, uint32_t tries = 0,
               const char* loginName = "", bool configureRadio = false) {
    Start(std::move(config), reach, tries);
    ConnectParams request;
    std::snprintf(request.portName, sizeof request.portName, "%s", line->Path());
    request.kind = reach == Reach::kDirect ? kDirectSerial : kRadioLink;
    request.baudSelector = 2;
    std::snprintf(request.loginName, sizeof request.loginName, "%s", loginName);
    request.configureRadio = configureRadio;
    request.radioChannel = 3;
    request.radioSubChannel = 0x1A2B;
    ASSERT_EQ(ConnectDevice(context, &request), 1);
    line->ClearReceived();
  }

  std::unique_ptr<SimLoggerLine> line;
  KivoSerial context;  // after the line: released first
};

}  // namespace kivo::test
