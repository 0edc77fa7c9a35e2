// A simulated Pravik with a simulated sensor on its SDI-12 bus, served on a
// pseudo-terminal, for tests that talk to the sensor through the real serial driver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "sim/pty_server.h"
#include "sim/sim_comm_device.h"
#include "sim/sim_sensor.h"
#include "tests/support/temp_dir.h"
#include "transport/serial_port.h"

namespace kivo::test {

class SensorLine {
 public:
  explicit SensorLine(sim::SimSensorConfig config = {})
      : sensor_(std::make_unique<sim::SimSensor>(std::move(config))),
        device_(sim::PravikConfig(), sensor_.get()),
        line_(device_) {}

  bool Ok() const { return line_.Ok(); }
  const std::string& Path() const { return line_.SlavePath(); }
  std::unique_lock<std::mutex> Lock() { return line_.Lock(); }

  // Puts a new sensor on the bus.
  void UseSensor(sim::SimSensorConfig config) {
    auto hold = line_.Lock();
    sensor_ = std::make_unique<sim::SimSensor>(std::move(config));
    device_.AttachBus(sensor_.get());
  }

  // Runs `f` on the sensor (or the device) under the line's lock.
  template <typename F>
  auto WithSensor(F f) {
    auto hold = line_.Lock();
    return f(*sensor_);
  }
  template <typename F>
  auto WithDevice(F f) {
    auto hold = line_.Lock();
    return f(device_);
  }

  // Every command the sensor received, joined ("|?I!|?X8!").
  std::string SensorTraffic() {
    return WithSensor([](sim::SimSensor& s) {
      std::string all;
      for (const std::string& item : s.Received()) all += item;
      return all;
    });
  }

 private:
  std::unique_ptr<sim::SimSensor> sensor_;
  sim::SimCommDevice device_;
  sim::PtyServer line_;
};

// Writes text to the port as the update run writes control characters.
inline int WriteText(SerialPort& port, const std::string& text) {
  int written = 0;
  return DSWrite(port, text.data(), static_cast<int>(text.size()), &written);
}

}  // namespace kivo::test
