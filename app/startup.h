// Start-up pieces shared by the desktop window and the command-line front end:
// the command-line switches, the data folder and the file names built in it, the
// target sensor, the captions, the constructor-error report and the logging of
// every message shown to the user. No toolkit here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/updater_state.h"
#include "transport/platform.h"

namespace kivo {

class KivoLog;

// The target this build starts with: "\" (92), the Brenta 22 Anemometer.
constexpr int32_t kStartupTargetSensor = 92;

// Captions that name the communication device at start-up.
inline constexpr char kDeviceDescription[] = "Pravik and Digital Sensor";
inline constexpr char kDeviceName[] = "Pravik";

// --- command line ---

struct CommandLineSwitches {
  bool repMode = false;      // "-rep" or "-factory"
  bool factoryMode = false;  // "-factory"
};

// `arguments` excludes the program name. Each argument is compared whole and
// case-sensitively with "-factory" and "-rep"; anything else is ignored.
CommandLineSwitches ParseCommandLine(const std::vector<std::string>& arguments);
// The same over main()'s arguments; argv[0] (the program) is skipped.
CommandLineSwitches ParseCommandLine(int argc, const char* const* argv);

// --- data folder and files ---

// UserDataLocation() and ProgramFolder() come from the platform layer
// (transport/platform.h): on POSIX $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share (empty when neither can be found); on Windows the roaming
// application-data folder.
// userDataLocation + "/Vazavad/KivoBSL", created with its missing parents. When the
// location is empty or the folder cannot be created, the program's folder.
std::string MakeDataFolder(const std::string& userDataLocation, const std::string& programFolder);
// MakeDataFolder(UserDataLocation(), ProgramFolder()).
std::string DataFolder();

// dataFolder + "/" + windowTitle + ".errors.txt"
std::string ErrorsPath(const std::string& dataFolder, const std::string& windowTitle);
// dataFolder + "/" + targetName + ".settings.txt"
std::string SettingsPath(const std::string& dataFolder, const std::string& targetName);

// --- target sensor ---

// The display name of a digital-sensor type code ("Unknown Sensor (type %u)" when unknown).
std::string SensorTypeName(uint32_t code);

// What choosing a target means for the window: the sensor menu item to check (-1:
// none) and the path the newer-version check asks for (unchanged when !pathChanged).
struct TargetSensorChoice {
  int menuIndex = -1;
  bool pathChanged = false;
  std::string versionCheckPath;
};

// Sets targetSensorType and targetName. The window title, the application title and
// the connect label keep their start-up texts; only the first caption follows.
TargetSensorChoice SetTargetSensor(UpdaterState& state, int32_t code);

// The start-up state both front ends share: target 92 with its name and window
// title, the switches, the data folder and the error file's path.
void PrepareStartupState(UpdaterState& state, const CommandLineSwitches& switches,
                         const std::string& dataFolder);

// --- captions ---

std::string WindowTitleFor(const std::string& targetName);       // + " Firmware Updater"
std::string ApplicationTitleFor(const std::string& targetName);  // + " Updater"
std::string AboutCaptionFor(const std::string& targetName);      // "About " + ... Firmware Updater"
std::string UserText1For(
    const std::string& name);  // "This utility updates " + name + " firmware to"
std::string CommLabelFor(
    const std::string& deviceDescription);  // "Connect to " + ... " with Comm Port"
std::string ConnectLabelFor(
    const std::string& deviceName);  // "Connect " + ... " to computer comm port."

// --- constructor errors of the loader engine ---

inline constexpr char kLaunchErrorTitle[] = "Application Launch Error";
std::string ConstructorErrorMessage(int32_t status, const std::string& windowTitle);
// "HostBSL class got an constructor error (%d)" at level 1, tag "KivoBSL frmMain".
void LogConstructorError(KivoLog* log, int32_t status);

// --- messages shown to the user ---

// Copies a message the user was shown into the error file: level 1, tag
// "ErrorOK Told User:", the whole text. Nothing without a log.
void LogReport(KivoLog* log, const std::string& text);

}  // namespace kivo
