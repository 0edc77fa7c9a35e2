/*
 * Builds the start-up state that both front ends share. It turns arguments into switches, picks a
 * data folder with a fallback, derives file paths and captions from the target name, and formats
 * and logs loader-constructor errors. PrepareStartupState ties these together. It sets the target
 * through SetTargetSensor first, because the window title and the error path are built from the
 * targetName that call fills in.
 */
#include "app/startup.h"

#include <filesystem>
#include <system_error>

#include "app/sensor_items.h"
#include "protocol/instrument_identity.h"
#include "transport/kivo_log.h"
#include "transport/platform.h"

namespace kivo {

namespace fs = std::filesystem;

// Switches are only ever set, never cleared, so "-factory -rep" and "-rep -factory" both end with
// factoryMode and repMode true; "-factory" alone also turns on repMode.
CommandLineSwitches ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLineSwitches switches;
  for (const std::string& argument : arguments) {
    if (argument == "-factory") {
      switches.factoryMode = true;
      switches.repMode = true;
    } else if (argument == "-rep") {
      switches.repMode = true;
    }
  }
  return switches;
}

// Starts at 1 to skip the program name; a null argv yields no arguments, and null entries are
// skipped without ending the loop.
CommandLineSwitches ParseCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
  }
  return ParseCommandLine(arguments);
}

// For example "/home/u/.local/share" gives "/home/u/.local/share/Vazavad/KivoBSL". Any nonzero
// result from MakeFolders falls back to programFolder.
std::string MakeDataFolder(const std::string& userDataLocation, const std::string& programFolder) {
  if (userDataLocation.empty()) return programFolder;
  const std::string folder = userDataLocation + "/Vazavad/KivoBSL";
  // A folder we cannot create would leave the log and the settings file nowhere;
  // the program's own folder is the same fallback as a missing user location.
  return MakeFolders(folder) == 0 ? folder : programFolder;
}

std::string DataFolder() {
  return MakeDataFolder(UserDataLocation(), ProgramFolder());
}

std::string ErrorsPath(const std::string& dataFolder, const std::string& windowTitle) {
  return dataFolder + "/" + windowTitle + ".errors.txt";
}

std::string SettingsPath(const std::string& dataFolder, const std::string& targetName) {
  return dataFolder + "/" + targetName + ".settings.txt";
}

std::string SensorTypeName(uint32_t code) {
  // The buffer starts zero-filled, so the returned string stops at the first zero byte even where
  // GetSensorTypeName writes less than the whole buffer.
  char name[kSensorTypeNameBytes] = {};
  GetSensorTypeName(code, name);
  return name;
}

// targetSensorType and targetName change for every code. A code with no menu item, other than
// kBrenta14Code, leaves pathChanged false and versionCheckPath empty, so the caller keeps its old
// path.
TargetSensorChoice SetTargetSensor(UpdaterState& state, int32_t code) {
  TargetSensorChoice choice;
  state.targetSensorType = code;
  choice.menuIndex = SensorMenuIndexFor(code);
  if (choice.menuIndex >= 0) {
    choice.pathChanged = true;
    choice.versionCheckPath = SensorMenuItems()[choice.menuIndex].versionCheckPath;
  } else if (code == kBrenta14Code) {
    choice.pathChanged = true;
    choice.versionCheckPath = kBrenta14VersionPath;
  }
  // The signed code is cast for the name lookup, so a negative code becomes a large unsigned
  // value.
  state.targetName = SensorTypeName(static_cast<uint32_t>(code));
  return choice;
}

void PrepareStartupState(UpdaterState& state, const CommandLineSwitches& switches,
                         const std::string& dataFolder) {
  // Must come before WindowTitleFor below, which reads the targetName this call sets.
  SetTargetSensor(state, kStartupTargetSensor);
  state.digitalSensorBuild = true;
  state.windowTitle = WindowTitleFor(state.targetName);
  state.repMode = switches.repMode;
  state.factoryMode = switches.factoryMode;
  state.verboseLog = true;
  state.dataFolder = dataFolder;
  state.errorsPath = ErrorsPath(dataFolder, state.windowTitle);
  // Progress constants of the embedded image (35328 / 85440 characters).
  state.eraseStep = 1;
  state.uploadStep = 35328.0f / 85440.0f;
  state.offeredVersion = 107;
}

std::string WindowTitleFor(const std::string& targetName) {
  return targetName + " Firmware Updater";
}

std::string ApplicationTitleFor(const std::string& targetName) {
  return targetName + " Updater";
}

std::string AboutCaptionFor(const std::string& targetName) {
  return "About " + targetName + " Firmware Updater";
}

std::string UserText1For(const std::string& name) {
  return "This utility updates " + name + " firmware to";
}

std::string CommLabelFor(const std::string& deviceDescription) {
  return "Connect to " + deviceDescription + " with Comm Port";
}

std::string ConnectLabelFor(const std::string& deviceName) {
  return "Connect " + deviceName + " to computer comm port.";
}

std::string ConstructorErrorMessage(int32_t status, const std::string& windowTitle) {
  // Only -60 and -101 get their own texts; any other status, say -7, ends with "[Error: -7]".
  switch (status) {
    case -60:
      return "The " + windowTitle + " ran out of memory while allocating internal buffers.\n\n" +
             "Please restart this application and try again.";
    case -101:
      return "The internal firware file for this " + windowTitle + " is corrupt.\n\n" +
             "Please restart this application and try again.";
    default:
      return "The " + windowTitle + " got an unexpected error starting up.\n" +
             "[Error: " + std::to_string(status) + "]\n\n" +
             "Please restart this application and try again.";
  }
}

void LogConstructorError(KivoLog* log, int32_t status) {
  // A null log makes this a no-op, so callers need no check of their own.
  if (log == nullptr) return;
  log->Print(kLogError, "KivoBSL frmMain", "HostBSL class got an constructor error (%d)",
             static_cast<int>(status));
}

void LogReport(KivoLog* log, const std::string& text) {
  if (log == nullptr) return;
  // The text is passed through "%s" rather than used as the format, so a '%' in a message is
  // printed as it stands.
  log->Print(kLogError, "ErrorOK Told User:", "%s", text.c_str());
}

}  // namespace kivo
