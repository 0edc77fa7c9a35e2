// kivobsl-sim's command line: what the simulated device, sensor and loader are
// like, which faults they have and which triggers are armed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/loader_tap.h"
#include "sim/sim_comm_device.h"
#include "sim/sim_logger_options.h"
#include "sim/sim_sensor.h"
#include "sim/sim_triggers.h"

namespace kivo::sim {

struct SimOptions {
  // The line.
  std::string link, name, stateFile;
  bool pace = false;
  // The device.
  CommDeviceConfig device = PravikConfig();
  CommDeviceMode deviceMode = CommDeviceMode::kPrompt;
  std::vector<std::pair<CommFault, std::string>> deviceFaults;  // fault, line with "\r"
  // The sensor.
  bool sensor = true;
  SimSensorConfig sensorConfig;
  SimSensorFaults sensorFaults;
  // Its loader.
  bool loaderActive = false;
  int loaderRefuse = 0;  // frames refused from the start (with no "@K")
  char loaderRefuseLetter = 0;
  int loaderSilentAfter = -1;
  uint32_t loaderDelayMs = 0;  // before every answer (with no letter)
  LoaderTapConfig loaderTap;   // the faults that wait for a letter
  // Triggers.
  std::vector<Trigger> triggers;
  uint32_t holdMs = 1500;
  // A data logger in place of the communication device (with --logger).
  LoggerOptions logger;
};

// `args` without the program's name. False with the reason, one sentence, in `error`.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* options, std::string* error);

// The program's command line: -1 when the simulator is to run with `options`; else the
// exit status after the help or version (0) or a refusal (2) was printed.
int ParseSimCommandLine(const std::vector<std::string>& args, SimOptions* options);

}  // namespace kivo::sim
