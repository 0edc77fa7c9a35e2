// A KivoSDI12 on a port opened with the real serial driver, talking through the
// simulated Pravik (already in pass-through) to a simulated sensor.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sdi12/kivo_sdi12.h"
#include "tests/support/sensor_line.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"
#include "transport/serial_port.h"

namespace kivo::test {

class SdiTest : public ::testing::Test {
 protected:
  SdiTest() : log_(dir_.File("sdi.errors.txt"), kLogVerbose), sdi_(&log_, port_) {
    port_.log = &log_;
  }
  ~SdiTest() override { DSClose(port_); }

  void SetUp() override {
    ASSERT_TRUE(line_.Ok());
    ASSERT_EQ(DSOpen(port_, line_.Path().c_str(), 9600), 1);
    ASSERT_EQ(WriteText(port_, "["), 1);
  }

  // A sensor of the given type, firmware version and calibrations.
  static sim::SimSensorConfig Sensor(int type, uint32_t version = 400, std::string calibration = "",
                                     std::string calibration2 = "") {
    sim::SimSensorConfig config;
    config.type = type;
    config.version = version;
    config.calibration = std::move(calibration);
    config.calibration2 = std::move(calibration2);
    return config;
  }
  void UseSensor(sim::SimSensorConfig config) { line_.UseSensor(std::move(config)); }
  sim::SimSensorFaults& Faults(sim::SimSensor& sensor) { return sensor.Faults(); }
  template <typename F>
  void SetFaults(F change) {
    line_.WithSensor([&change](sim::SimSensor& s) { change(s.Faults()); });
  }

  // What the device received, joined: "[|?I!" for "[", "|", "?I!".
  std::string DeviceTraffic() {
    return line_.WithDevice([](sim::SimCommDevice& d) {
      std::string all;
      for (const std::string& item : d.Received()) all += item;
      return all;
    });
  }
  bool Logged(const std::string& needle) { return LogContains(log_.Path(), needle); }

  TempDir dir_;
  KivoLog log_;
  SensorLine line_;
  SerialPort port_;
  KivoSDI12 sdi_;
};

}  // namespace kivo::test
