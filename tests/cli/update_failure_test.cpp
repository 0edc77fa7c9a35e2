// Every way an update run through kivobsl-cli stops early: the one message the user
// sees (or the question answered Cancel), the result, and what is left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"
#include "transport/serial_port.h"

namespace kivo::test {
namespace {

enum class PortUse {
  kSimLine,        // the simulator's line, by its device path
  kListedAndHeld,  // the line as port discovery lists it, held open by the test
  kMissing,        // a path where there is no port
  kLongPath,       // the simulator's line by a path of more than 64 characters
  kFolder,         // a folder given as the port
};

struct FailureCase {
  const char* name = "";
  std::vector<std::string> sim = {};
  std::vector<std::string> cli = {};
  int result = 0;
  std::string title = {};
  std::string text = {};       // "{port}" stands for the port's text
  bool question = false;       // asked and answered Cancel, rather than reported
  bool settingsSaved = false;  // the run got as far as saving the sensor's settings
  bool sensorErased = false;   // the run had started erasing the sensor
  PortUse port = PortUse::kSimLine;
  int withinSeconds = 0;  // when set, the run must end this soon (a hostile line)
  std::string hint = {};  // what the command line adds on standard error ("{port}" as given)
};

const std::string kUnableToConnect =
    kTheUpdater + " is unable to connect to your communication device\n on Comm Port \"{port}\"." +
    "\n\nPlease check your serial cable and Comm Port choice.";
const std::string kLoaderUnreachable = kTheUpdater +
                                       " is unable to connect to the firmware loader in your " +
                                       kSensorName + ".\n\nPlease try again.";
std::string EncounteredError(int result) {
  return kTheUpdater + " encountered an error working with your " + kSensorName +
         ".\n\nPlease try again.\n\n[Error " + std::to_string(result) + "]";
}
std::string UnsupportedPravik(const std::string& version, const std::string& revision) {
  return "Your Pravik version " + version + " with hardware revision '" + revision +
         "' doesn't\nsupport bootstrapping digital sensors.\n\n" +
         "Please use a supported Pravik (or Sorvel Comm Device)";
}
// Below 107 the sensor's firmware is older than the updater's: nothing to ask.
const std::vector<std::string> kOlderSensor = {"--sensor-version", "105"};
std::vector<std::string> OlderSensorAnd(std::vector<std::string> more) {
  more.insert(more.begin(), kOlderSensor.begin(), kOlderSensor.end());
  return more;
}

const FailureCase kCases[] = {
    // Connecting to the communication device.
    {.name = "PortHeldByAnotherProgram",
     .sim = {"--name", "held-line"},
     .result = -20,
     .title = "Connection Error",
     .text = "Comm Port \"{port}\" is already in use by another application.\n"
             "Please choose a new Comm Port to use or quit the application using this port.",
     .port = PortUse::kListedAndHeld,
     .hint = "What to do: another program holds \"{port}\" (a terminal program, the updater's "
             "window, another kivobsl-cli). Close it, then run this again. (Error -5)"},
    {.name = "PortMissing",
     .result = -20,
     .title = "Connection Error",
     .text = "Comm Port \"{port}\" isn't available.\nPlease choose a new Comm Port to use.",
     .port = PortUse::kMissing,
     .hint = "What to do: there is no port \"{port}\". Check the name given to --port; "
             "'kivobsl-cli ports' lists the ports found. (Error -2)"},
    {.name = "PortIsAFolder",
     .result = -20,
     .title = "Connection Error",
     .text = kUnableToConnect + "\nError -21",
     .port = PortUse::kFolder,
     .hint = "What to do: \"{port}\" is not a serial device."},
    {.name = "DeviceSilent",
     .sim = {"--device-fault", "silence"},
     .result = -20,
     .title = "Connection Error",
     .text = kUnableToConnect},
    // A line that never stops sending, or stops taking bytes: every wait ends in its
    // time, so the run gives up as for any device it cannot identify (a babbling
    // line once kept it going for minutes).
    {.name = "DeviceBabblesAfterVersionQuery",
     .sim = {"--device-fault", "babble:get -ver"},
     .result = -20,
     .title = "Connection Error",
     .text = kUnableToConnect + "\nError -120",
     .withinSeconds = 60},
    {.name = "DeviceStopsReading",
     .sim = {"--device-fault", "stop-reading:get -ver"},
     .result = -20,
     .title = "Connection Error",
     .text = kUnableToConnect,
     .withinSeconds = 60},
    // Answers at the last moment are taken: this run gets as far as the battery.
    {.name = "LastMomentAnswersThenLowBattery",
     .sim = {"--device-fault", "last-moment", "--battery", "9"},
     .result = -130,
     .title = "Batteries Too Low",
     .text = "The battery power in the Pravik is too low!\n\n"
             "Please replace the batteries before running this updater."},
    // A long /dev/serial/by-id style path reaches the device (which it then refuses).
    {.name = "LongPortPath",
     .sim = {"--device", "XYZ 1.00"},
     .result = -20,
     .title = "Connection Error",
     .text = kUnableToConnect + "\nError -120",
     .port = PortUse::kLongPath},
    {.name = "UnknownDeviceShowsItsCode",
     .sim = {"--device", "XYZ 1.00"},
     .result = -20,
     .title = "Connection Error",
     .text = kUnableToConnect + "\nError -120"},
    // Checking the device.
    {.name = "NotACommDevice",
     .sim = {"--device", "TUVAR 1.18"},
     .result = -121,
     .title = "Wrong Device",
     .text = kTheUpdater + " expected to find a Pravik (or Sorvel Comm Device);\nhowever, it " +
             "found a Tuvar.\n\nThis updater can not work with a Tuvar."},
    {.name = "PravikTooOld",
     .sim = {"--device-version", "1.22"},
     .result = -120,
     .title = "Wrong Device Version",
     .text = UnsupportedPravik("1.22", "B")},
    {.name = "PravikHardwareRevisionA",
     .sim = {"--hver", "A"},
     .result = -120,
     .title = "Wrong Device Version",
     .text = UnsupportedPravik("2.10", "A")},
    {.name = "PravikWithoutHardwareRevision",
     .sim = {"--hver", "none"},
     .result = -120,
     .title = "Wrong Device Version",
     .text = UnsupportedPravik("2.10", "")},
    {.name = "BatteryAtNinePercent",
     .sim = {"--battery", "9"},
     .result = -130,
     .title = "Batteries Too Low",
     .text = "The battery power in the Pravik is too low!\n\n"
             "Please replace the batteries before running this updater."},
    // Capturing the sensor's settings and the checks before the loader starts.
    {.name = "SettingsNotRetrieved",
     .sim = {"--sensor-fault", "silent"},
     .result = -21,
     .title = "Settings Error",
     .text = "This " + kUpdaterTitle + " could not retrieve the settings from your " + kSensorName +
             ".\nPlease try again or contact Vazavad for help."},
    {.name = "SettingsNotRetrievedWithRepAnsweredCancel",
     .sim = {"--sensor-fault", "silent"},
     .cli = {"--rep"},
     .result = -40,
     .title = "Settings Retrieve Error",
     .text = kTheUpdater + " could not retrieve the settings from your " + kSensorName +
             ".\nThis can happen when an intrument is new or doesn't have a serial number set " +
             "yet.\n\nClick OK to continue loading new firmware.\nClick CANCEL to try retrieving " +
             "the settings again.",
     .question = true,
     .hint = "Answered Cancel: there is no terminal to ask on. In a script, --yes answers OK "
             "and --no Cancel."},
    {.name = "NewerFirmwareAnsweredCancel",
     .sim = {"--sensor-version", "108"},
     .cli = {"--no"},
     .result = -40,
     .title = "Newer Firmware",
     .text = "The firmware in your " + kSensorName + "\nis newer than the version in this " +
             "updater.\n\nAre you sure you want to load older firmware.",
     .question = true,
     .settingsSaved = true,
     .hint = "Answered Cancel (--no)."},
    {.name = "WrongSensorTypeAnsweredCancel",
     .sim = OlderSensorAnd({"--sensor-type", "117"}),
     .cli = {"--no"},
     .result = -40,
     .title = "Wrong Sensor Type",
     .text = "The attached sensor is claiming to be a \"DG9 Drain Gauge\"\n\n" +
             ("This firmware updater is for a \"" + kSensorName + "\".\n\n") +
             "Are you sure you want to load the firmware for a " + kSensorName + "?\n",
     .question = true,
     .settingsSaved = true},
    // The loader. These two rows also pass what must not stop a run: a Sorvel Comm
    // Device (no hardware revision asked, its battery query refused), a battery at
    // exactly 10 percent, a sensor at the updater's own version, and a sensor type
    // of the target's family; none of them asks a question.
    {.name = "NoLoaderOnSorvelWithSameVersion",
     .sim = {"--device", "sorvel", "--sensor-version", "107", "--no-loader"},
     .result = -82,
     .title = "Firmware Loader Error",
     .text = "This digital sensor does not have a working firmware loader.\n\n"
             "Please contact Vazavad for help.",
     .settingsSaved = true},
    {.name = "NoLoaderOnFamilyMemberWithBatteryAtTen",
     .sim = OlderSensorAnd({"--battery", "10", "--sensor-type", "108", "--no-loader"}),
     .cli = {"--target", "261"},
     .result = -82,
     .title = "Firmware Loader Error",
     .text = "This digital sensor does not have a working firmware loader.\n\n"
             "Please contact Vazavad for help.",
     .settingsSaved = true},
    {.name = "LoaderRefusesToConnect",
     .sim = OlderSensorAnd({"--loader-refuse", "-1:P"}),
     .result = -110,
     .title = "Firmware Loader Error",
     .text = kLoaderUnreachable,
     .settingsSaved = true},
    // Erasing, uploading and checking the new firmware.
    {.name = "InfoEraseRefused",
     .sim = OlderSensorAnd({"--loader-refuse", "-1:X"}),
     .result = -1,
     .title = "INFO Memory Erase Error",
     .text = EncounteredError(-1),
     .settingsSaved = true,
     .sensorErased = true},
    {.name = "FlashEraseRefused",
     .sim = OlderSensorAnd({"--loader-refuse", "-1:X@4"}),
     .result = -1,
     .title = "Firmware Erase Error",
     .text = EncounteredError(-1),
     .settingsSaved = true,
     .sensorErased = true},
    {.name = "UploadRefused",
     .sim = OlderSensorAnd({"--loader-refuse", "-1:W"}),
     .result = -1,
     .title = "Firmware Upload Error",
     .text = EncounteredError(-1),
     .settingsSaved = true,
     .sensorErased = true},
    {.name = "NewFirmwareCorrupt",
     .sim = OlderSensorAnd({"--sensor-fault", "corrupt"}),
     .result = -66,
     .title = "Firmware Error",
     .text = "The new firmware for your " + kSensorName +
             " is corrupt!\n\nPlease try again or contact Vazavad.",
     .settingsSaved = true,
     .sensorErased = true},
};

// Test names and failures show the row's name rather than its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

std::string WithPort(std::string text, const std::string& port) {
  const std::string mark = "{port}";
  if (std::size_t at = text.find(mark); at != std::string::npos)
    text.replace(at, mark.size(), port);
  return text;
}

class CliUpdateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliUpdateFailure, StopsWithItsMessageAndResult) {
  const FailureCase& c = GetParam();
  UpdateBench bench(c.sim);
  ASSERT_FALSE(bench.Port().empty());

  std::string port = bench.Port();
  std::string portText = port;
  SerialPort holder;
  if (c.port == PortUse::kMissing) {
    port = portText = bench.File("no-such-port");
  } else if (c.port == PortUse::kListedAndHeld) {
    port = bench.ListedLine("held-line");
    // The port's text is its description in the port list, which marks it busy.
    portText = "held-line Simulated device (kivobsl-sim) (busy)";
    ASSERT_EQ(DSOpen(holder, port.c_str(), 9600), 1);
  } else if (c.port == PortUse::kFolder) {
    port = portText = bench.File("a-folder");
    std::filesystem::create_directories(port);
  } else if (c.port == PortUse::kLongPath) {
    const std::string folder =
        bench.File("serial/by-id/usb-Vazavad_TRV_USB_Adapter_0123456789-if00");
    std::filesystem::create_directories(folder);
    port = portText = folder + "/port0";
    std::filesystem::create_symlink(bench.Port(), port);
    ASSERT_GT(port.size(), static_cast<std::size_t>(kPortNameChars));
  }

  const auto start = std::chrono::steady_clock::now();
  CliRun run = bench.Update(c.cli, port);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  DSClose(holder);
  if (c.withinSeconds > 0) {
    EXPECT_LT(seconds, c.withinSeconds);
  }

  EXPECT_EQ(run.exitCode, c.question ? 4 : 1) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), c.result);
  const std::string text = WithPort(c.text, portText);
  EXPECT_NE(run.err.find(WithPort(c.hint, port)), std::string::npos) << run.err;
  if (c.question) {
    EXPECT_EQ(run.Reports().size(), 0u) << run.out;
    ASSERT_EQ(run.Questions().size(), 1u) << run.out;
    EXPECT_EQ(run.Questions().at(0).at("title").get<std::string>(), c.title);
    EXPECT_EQ(run.Questions().at(0).at("text").get<std::string>(), text);
    EXPECT_EQ(run.Questions().at(0).at("answer").get<std::string>(), "cancel");
  } else {
    EXPECT_EQ(run.Questions().size(), 0u) << run.out;
    ASSERT_EQ(run.Reports().size(), 1u) << run.out;
    EXPECT_EQ(run.Reports().at(0).at("title").get<std::string>(), c.title);
    EXPECT_EQ(run.Reports().at(0).at("text").get<std::string>(), text);
    EXPECT_EQ(run.Reports().at(0).at("kind").get<std::string>(), "error");
    // Every message the user sees is in the log as well.
    EXPECT_TRUE(LogContains(bench.LogPath(), text.substr(0, text.find('\n'))));
  }

  // A failed run keeps the settings it saved for the next one.
  EXPECT_EQ(bench.UnfinishedCaptures().size(), c.settingsSaved ? 1u : 0u);
  if (!c.sensorErased) {
    Json sensor = bench.SensorState();
    EXPECT_FALSE(sensor.at("settingsErased").get<bool>());
    EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>());
    EXPECT_EQ(sensor.at("restarts").get<int>(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CliUpdateFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kivo::test
