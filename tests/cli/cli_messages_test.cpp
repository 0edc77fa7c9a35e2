// What kivobsl-cli adds after a "Connection Error" report of the update run, read
// from the report's text. The end-to-end rows (a held, a missing and a folder port)
// are in update_failure_test.cpp; a port this user may not open cannot be made there
// when the tests run as root, so the report it gives is fed in here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_messages.h"

namespace kivo::cli {
namespace {

TEST(CliMessages, ConnectionReportsGetWhatToDo) {
  const std::string unable =
      "The Brenta 22 Anemometer Firmware Updater is unable to connect to your communication "
      "device\n on Comm Port \"ttyUSB0\".\n\nPlease check your serial cable and Comm Port choice.";
  struct Case {
    std::string title;
    std::string text;
    std::vector<std::string> says;  // empty: no hint
  };
  const std::vector<Case> cases = {
      {"Connection Error",
       unable + "\nError -13",
       {"What to do: this user may not open \"ttyUSB0\"", "sudo usermod -aG dialout \"$USER\"",
        "log out and back in", "(Error -13)"}},
      {"Connection Error",
       "Comm Port \"ttyUSB0 (busy)\" is already in use by another application.\nPlease choose a "
       "new Comm Port to use or quit the application using this port.",
       {"Close it, then run this again. (Error -5)"}},
      {"Connection Error",
       "Comm Port \"ttyUSB0\" isn't available.\nPlease choose a new Comm Port to use.",
       {"there is no port \"ttyUSB0\"", "'kivobsl-cli ports'", "(Error -2)"}},
      {"Connection Error", unable + "\nError -25", {"\"ttyUSB0\" is not a serial device"}},
      // No device answered: the report says all there is to say.
      {"Connection Error", unable, {}},
      // The loader's "[Error -13]" is no port's.
      {"Firmware Erase Error", "Please try again.\n\n[Error -13]", {}},
      // Saved settings left unused for want of an answer: the ways to give one.
      {"Saved Settings",
       "Nothing confirms that these saved settings are its own:\n\n...\n\nNothing was written "
       "into the sensor, and the saved settings are kept.",
       {"answer OK", "--yes", "--from FILE"}},
      {"Saved Settings",
       "the settings file holds those of another sensor:\n\n...\n\nNothing was changed on the "
       "sensor.",
       {"without --from", "'kivobsl-cli restore --from FILE'"}},
  };
  for (const Case& c : cases) {
    const std::string hint = ReportHint(c.title, c.text, "ttyUSB0");
    if (c.says.empty()) {
      EXPECT_EQ(hint, "") << c.text;
    }
    for (const std::string& part : c.says) {
      EXPECT_NE(hint.find(part), std::string::npos) << hint;
    }
  }
}

// kivobsl-cli device names what it found on the line, never a device code read as a
// system error ("-20" is no device answering, not "not a directory").
TEST(CliMessages, DeviceConnectionProblemsSayWhatAnswered) {
  const struct {
    int code;
    const char* says;
  } cases[] = {
      {-20, "no device answered on \"ttyUSB0\""},
      {-32, "the line echoes"},
      {-30, "not as the maker's loggers do"},
      {-80, "a sensor's firmware loader answers on \"ttyUSB0\""},
      {-81, "'kivobsl-cli update --port ttyUSB0'"},
      {-2, "there is no port \"ttyUSB0\""},
      {-25, "is not a serial device"},
  };
  for (const auto& c : cases) {
    const std::string text = DeviceConnectionProblem(c.code, "ttyUSB0");
    EXPECT_NE(text.find(c.says), std::string::npos) << c.code << ": " << text;
    EXPECT_NE(text.find(std::to_string(c.code)), std::string::npos) << text;
  }
  EXPECT_EQ(DeviceConnectionProblem(-20, "ttyUSB0").find("serial device"), std::string::npos);
}

}  // namespace
}  // namespace kivo::cli
