// Every way an update run through kivobsl-cli stops early: the one message the user
// sees (or the question answered Cancel), the result, and what is left behind.
#include <gtest/gtest.h>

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
     .port = PortUse::kListedAndHeld},
    {.name = "PortMissing",
     .result = -20,
     .title = "Connection Error",
     .text = "Comm Port \"{port}\" isn't available.\nPlease choose a new Comm Port to use.",
     .port = PortUse::kMissing},
    {.name = "DeviceSilent",
     .sim = {"--device-fault", "silence"},
     .result = -20,
     .title = "Connection Error",
     .text = kUnableToConnect},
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
     .question = true},
    {.name = "NewerFirmwareAnsweredCancel",
     .sim = {"--sensor-version", "108"},
     .cli = {"--no"},
     .result = -40,
     .title = "Newer Firmware",
     .text = "The firmware in your " + kSensorName + "\nis newer than the version in this " +
             "updater.\n\nAre you sure you want to load older firmware.",
     .question = true,
     .settingsSaved = true},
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
  }

  CliRun run = bench.Update(c.cli, port);
  DSClose(holder);

  EXPECT_EQ(run.exitCode, c.question ? 4 : 1) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), c.result);
  const std::string text = WithPort(c.text, portText);
  if (c.question) {
    EXPECT_EQ(run.Reports().items.size(), 0u) << run.out;
    ASSERT_EQ(run.Questions().items.size(), 1u) << run.out;
    EXPECT_EQ(run.Questions()[0]["title"].text, c.title);
    EXPECT_EQ(run.Questions()[0]["text"].text, text);
    EXPECT_EQ(run.Questions()[0]["answer"].text, "cancel");
  } else {
    EXPECT_EQ(run.Questions().items.size(), 0u) << run.out;
    ASSERT_EQ(run.Reports().items.size(), 1u) << run.out;
    EXPECT_EQ(run.Reports()[0]["title"].text, c.title);
    EXPECT_EQ(run.Reports()[0]["text"].text, text);
    EXPECT_EQ(run.Reports()[0]["kind"].text, "error");
    // Every message the user sees is in the log as well.
    EXPECT_TRUE(LogContains(bench.LogPath(), text.substr(0, text.find('\n'))));
  }

  // A failed run keeps the settings it saved for the next one.
  EXPECT_EQ(bench.UnfinishedCaptures().size(), c.settingsSaved ? 1u : 0u);
  if (!c.sensorErased) {
    Json sensor = bench.SensorState();
    EXPECT_FALSE(sensor["settingsErased"].boolean);
    EXPECT_TRUE(sensor["firmwareIntact"].boolean);
    EXPECT_EQ(sensor["restarts"].Int(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CliUpdateFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kivo::test
