// Everything kivobsl-sim serves on its line, put together from its options: the
// communication device, the sensor on its bus with the sensor's loader, the loader
// faults that wait for a letter, and the armed triggers.
//
// Not synchronised by itself: call it under the PtyServer's lock.
#pragma once

#include <functional>
#include <string>

#include "sim/loader_tap.h"
#include "sim/sim_comm_device.h"
#include "sim/sim_options.h"
#include "sim/sim_sensor.h"
#include "sim/sim_triggers.h"

namespace kivo::sim {

class SimRig {
 public:
  // `announce` receives the "hit ..." lines of notify triggers (one line, no "\n").
  SimRig(const SimOptions& options, std::function<void(const std::string&)> announce);
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

  // What the line serves.
  SimEndpoint& Endpoint() { return device_; }
  SimCommDevice& Device() { return device_; }
  SimSensor& Sensor() { return sensor_; }

  // The sensor unplugged and plugged in again (SIGHUP).
  void PowerCycleSensor() { tap_.PowerCycle(); }
  // The communication device switched off and on, the sensor with it (SIGUSR2).
  void PowerCycleDevice() { device_.PowerCycle(); }

  // The sensor's state (see SimSensorState) with the device's "deviceMode".
  std::string StateJson() const;

 private:
  SimSensor sensor_;
  SimTriggers triggers_;
  LoaderTap tap_;
  SimCommDevice device_;
};

}  // namespace kivo::sim
