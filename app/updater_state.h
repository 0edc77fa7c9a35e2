// Program-wide settings and texts that start-up fills in and the update run reads.
#pragma once

#include <cstdint>
#include <string>

namespace kivo {

struct UpdaterState {
  int32_t targetSensorType = 92;
  std::string targetName;    // display name of the target sensor
  std::string windowTitle;   // targetName + " Firmware Updater"
  bool repMode = false;      // "-rep" or "-factory"
  bool factoryMode = false;  // "-factory"
  bool digitalSensorBuild = true;
  bool findAllComms = false;
  bool verboseLog = true;
  bool replaceSerialNumber = false;
  bool dontEraseData = false;
  std::string portName;    // e.g. "ttyUSB0" or a device path; empty when none
  std::string portText;    // the port's description as the port list shows it
  std::string dataFolder;  // per-user folder for the log and the settings file
  std::string errorsPath;
  std::string settingsPath;  // rebuilt at the start of every run
  // A settings file the user named to put back (the command line's --from); empty:
  // the run chooses among the saved captures.
  std::string restoreFrom;
  // Only captures taken on this run's port may go back into a sensor that cannot
  // confirm its serial number (each run of a batch).
  bool thisPortCapturesOnly = false;
  int32_t eraseStep = 1;
  float uploadStep = 35328.0f / 85440.0f;
  uint32_t offeredVersion = 107;
  bool updateRunning = false;
  bool continueUpdate = true;  // cleared by the close guard; stops erase and upload
};

}  // namespace kivo
