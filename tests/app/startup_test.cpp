/*
 * Checks the start-up helpers without a window: parsing of the command-line switches, the choice
 * of the per-user data folder and its fallback, the target-sensor state and the captions built
 * from it, the sensor menu table, and the texts and log lines for a failed loader construction.
 * ScopedEnv lets the folder tests change HOME and XDG_DATA_HOME and puts them back when each block
 * ends. TempDir gives each test its own folder, so files and folders made here do not outlive the
 * test.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/sensor_items.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

using test::LogMessages;
using test::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is saved before anything changes. A null value unsets the variable instead of
  // setting it empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  // An unset variable is unset again rather than left with the test's value. name_ keeps the
  // caller's pointer, so the name must outlive the object; the tests pass string literals.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct SwitchCase {
  std::vector<std::string> arguments;
  bool repMode;
  bool factoryMode;
};

// Only exact, case-sensitive matches count, and unknown arguments are ignored. The second row
// shows that "-factory" on its own also turns on rep mode.
TEST(CommandLineTest, MatchesWholeCaseSensitiveArgumentsOnly) {
  const SwitchCase cases[] = {
      {{"-factory", "-rep"}, true, true},
      {{"-factory"}, true, true},
      {{"-rep"}, true, false},
      {{"-Factory"}, false, false},
      {{"/factory"}, false, false},
      {{"-REP", "-factory2", "factory", "-re", ""}, false, false},
      {{"COM3", "-rep", "x"}, true, false},
      {{}, false, false},
  };
  for (const SwitchCase& c : cases) {
    CommandLineSwitches switches = ParseCommandLine(c.arguments);
    std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(switches.repMode, c.repMode) << shown;
    EXPECT_EQ(switches.factoryMode, c.factoryMode) << shown;
  }
}

// The first element is taken as the program name. Here that is "-factory", so only "-rep" is seen,
// and with a count of 1 nothing is parsed at all.
TEST(CommandLineTest, SkipsTheProgramName) {
  const char* argv[] = {"-factory", "-rep"};
  CommandLineSwitches switches = ParseCommandLine(2, argv);
  EXPECT_TRUE(switches.repMode);
  EXPECT_FALSE(switches.factoryMode);
  EXPECT_FALSE(ParseCommandLine(1, argv).repMode);
}

// Each block has its own scope, so its ScopedEnv objects restore the variables before the next
// block sets them.
TEST(DataFolderTest, UsesXdgDataHomeThenHome) {
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/me");
    EXPECT_EQ(UserDataLocation(), "/data/me");
  }
  {
    // A relative XDG value is not valid and is ignored.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
    ScopedEnv home("HOME", "/home/me");
    EXPECT_EQ(UserDataLocation(), "/home/me/.local/share");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    // With neither variable set there is no location, and the result is an empty string.
    EXPECT_EQ(UserDataLocation(), "");
  }
}

TEST(DataFolderTest, CreatesTheFolderWithItsParents) {
  TempDir dir;
  const std::string base = dir.File("not/yet/there");
  // The result is base plus "/Vazavad/KivoBSL", with every missing parent along "not/yet/there"
  // created first.
  EXPECT_EQ(MakeDataFolder(base, "/program"), base + "/Vazavad/KivoBSL");
  EXPECT_TRUE(std::filesystem::is_directory(base + "/Vazavad/KivoBSL"));
  // A second start finds it in place.
  EXPECT_EQ(MakeDataFolder(base, "/program"), base + "/Vazavad/KivoBSL");
}

TEST(DataFolderTest, FallsBackToTheProgramFolder) {
  TempDir dir;
  // An empty base counts as no location and goes straight to the program folder.
  EXPECT_EQ(MakeDataFolder("", "/program"), "/program");
  // A plain file where the folder should go: the folder cannot be made.
  test::WriteFile(dir.File("Vazavad"), "in the way");
  // Because a file named "Vazavad" already exists, the subfolder cannot be created beneath it, so
  // the program folder is used.
  EXPECT_EQ(MakeDataFolder(dir.Path(), "/program"), "/program");
  EXPECT_FALSE(ProgramFolder().empty());
  EXPECT_TRUE(std::filesystem::is_directory(ProgramFolder()));
}

TEST(StartupStateTest, DefaultTargetNamesTheWindowAndTheFiles) {
  UpdaterState state;
  // "-rep" sets rep mode without factory mode. The data folder passed in becomes the prefix of
  // errorsPath and the settings path.
  PrepareStartupState(state, ParseCommandLine({"-rep"}), "/data");
  EXPECT_EQ(state.targetSensorType, 92);
  EXPECT_EQ(state.targetName, "Brenta 22 Anemometer");
  EXPECT_EQ(state.windowTitle, "Brenta 22 Anemometer Firmware Updater");
  EXPECT_EQ(state.errorsPath, "/data/Brenta 22 Anemometer Firmware Updater.errors.txt");
  EXPECT_EQ(SettingsPath(state.dataFolder, state.targetName),
            "/data/Brenta 22 Anemometer.settings.txt");
  EXPECT_TRUE(state.repMode);
  EXPECT_FALSE(state.factoryMode);
  EXPECT_TRUE(state.verboseLog);
  EXPECT_EQ(state.eraseStep, 1);
  EXPECT_FLOAT_EQ(state.uploadStep, 0.4134831f);
  EXPECT_EQ(state.offeredVersion, 107u);

  EXPECT_EQ(ApplicationTitleFor(state.targetName), "Brenta 22 Anemometer Updater");
  EXPECT_EQ(AboutCaptionFor(state.targetName), "About Brenta 22 Anemometer Firmware Updater");
  EXPECT_EQ(UserText1For(state.targetName),
            "This utility updates Brenta 22 Anemometer firmware to");
  EXPECT_EQ(CommLabelFor(kDeviceDescription),
            "Connect to Pravik and Digital Sensor with Comm Port");
  EXPECT_EQ(ConnectLabelFor(kDeviceName), "Connect Pravik to computer comm port.");
}

struct TargetCase {
  int32_t code;
  const char* checkedCaption;  // nullptr: no item checked
  const char* path;            // nullptr: path unchanged
  const char* name;
};

// A code checks either its own menu item or its family's item. Character codes stand for their
// values, so 'v' is 118, and its name appears as "Unknown Sensor (type 118)". Code 123 changes
// only the path; 115 and 263 change neither the item nor the path.
TEST(TargetSensorTest, ChecksTheItemAndPathOfTheCodeOrItsFamily) {
  const TargetCase cases[] = {
      {92, "Brenta 22", "/versionfinder/Brenta22-Firmware.txt", "Brenta 22 Anemometer"},
      {'v', "Q5R", "/versionfinder/Q5R-Firmware.txt", "Unknown Sensor (type 118)"},
      {260, "Q9S Family", "/versionfinder/Q9S-Firmware.txt", "Q9S Family"},
      {261, "WP-7 && WP-8", "/versionfinder/WP7-Firmware.txt", "WP-7 WP-8 Sylta 21"},
      {'m', "LM-5F", "/versionfinder/LM5-Firmware.txt", "LM-5F Sensor"},
      {'e', "Q7C Family", "/versionfinder/Q7C-Firmware.txt", "Unknown Sensor (type 101)"},
      {'t', "Q7C Family", "/versionfinder/Q7C-Firmware.txt", "Q7C Sensor"},
      {'h', "Sylta 1x Family", "/versionfinder/Sylta1X-Firmware.txt", "Sylta 11 Sensor"},
      {'k', "WP-7 && WP-8", "/versionfinder/WP7-Firmware.txt", "Sylta 21 Sensor"},
      {'y', "WP-7 && WP-8", "/versionfinder/WP7-Firmware.txt", "WP-7 Sensor"},
      {123, nullptr, "/versionfinder/Brenta14-Firmware.txt", "Brenta 14 Sensor"},
      {115, nullptr, nullptr, "Unknown Sensor (type 115)"},
      {263, nullptr, nullptr, "Unknown Sensor (type 263)"},
  };
  for (const TargetCase& c : cases) {
    UpdaterState state;
    TargetSensorChoice choice = SetTargetSensor(state, c.code);
    EXPECT_EQ(state.targetSensorType, c.code);
    EXPECT_EQ(state.targetName, c.name) << c.code;
    // A null caption expects menuIndex -1, which means no item carries the check mark.
    if (c.checkedCaption == nullptr) {
      EXPECT_EQ(choice.menuIndex, -1) << c.code;
    } else {
      ASSERT_GE(choice.menuIndex, 0) << c.code;
      EXPECT_STREQ(SensorMenuItems()[choice.menuIndex].caption, c.checkedCaption);
    }
    // The expected path is compared only when pathChanged is true.
    EXPECT_EQ(choice.pathChanged, c.path != nullptr) << c.code;
    if (c.path != nullptr) {
      EXPECT_EQ(choice.versionCheckPath, c.path) << c.code;
    }
  }
}

TEST(TargetSensorTest, FactoryModeShowsAllButThreeItems) {
  std::vector<std::string> hidden;
  for (const SensorMenuItem& item : SensorMenuItems()) {
    if (!item.shownInFactoryMode) hidden.push_back(item.caption);
    // Every item must lead back to itself, or the check mark would land elsewhere.
    EXPECT_EQ(&SensorMenuItems()[SensorMenuIndexFor(item.code)], &item) << item.caption;
  }
  // 17 items minus the 3 hidden ones leaves the 14 that the window test counts in factory mode.
  EXPECT_EQ(SensorMenuItems().size(), 17u);
  EXPECT_EQ(hidden, (std::vector<std::string>{"HV-7", "WS-9", "Brenta 22"}));
}

// -60 and -101 each have a text of their own. -7 gets the general text, with the code in brackets.
TEST(ConstructorErrorTest, MessageDependsOnTheStatus) {
  const std::string title = "Brenta 22 Anemometer Firmware Updater";
  EXPECT_EQ(ConstructorErrorMessage(-60, title),
            "The Brenta 22 Anemometer Firmware Updater ran out of memory while allocating "
            "internal buffers.\n\nPlease restart this application and try again.");
  EXPECT_EQ(ConstructorErrorMessage(-101, title),
            "The internal firware file for this Brenta 22 Anemometer Firmware Updater is "
            "corrupt.\n\nPlease restart this application and try again.");
  EXPECT_EQ(ConstructorErrorMessage(-7, title),
            "The Brenta 22 Anemometer Firmware Updater got an unexpected error starting up.\n"
            "[Error: -7]\n\nPlease restart this application and try again.");
}

TEST(LogReportTest, ErrorFileRecordsEveryMessageShownWithItsWholeText) {
  TempDir dir;
  // The log is opened at kLogError level, and both calls are still recorded. The message keeps its
  // blank line and is not split.
  KivoLog log(dir.File("errors.txt"), kLogError);
  LogReport(&log, "Line one.\n\nLine two.");
  LogConstructorError(&log, -101);
  EXPECT_EQ(LogMessages(dir.File("errors.txt")),
            (std::vector<std::string>{"ErrorOK Told User:: Line one.\n\nLine two.",
                                      "KivoBSL frmMain: HostBSL class got an constructor error "
                                      "(-101)"}));
  // Without a log the calls do nothing.
  LogReport(nullptr, "unseen");
  // These calls write nothing and must simply return.
  LogConstructorError(nullptr, -1);
}

}  // namespace
}  // namespace kivo
