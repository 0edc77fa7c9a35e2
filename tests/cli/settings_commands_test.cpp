// The technician's commands: reading a sensor's settings into the archive, listing
// what is saved, and writing a saved file back with its read-back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(CliSettings, ReadListAndRestoreWithItsReadBack) {
  UpdateBench bench({"--address", "3", "--sn", "A77", "--cal1", "9 8 7", "--cal2", "6 5"});
  ASSERT_FALSE(bench.Port().empty());

  CliRun read = bench.Run(
      {"settings", "read", "--port", bench.Port(), "--json", "--data-dir", bench.DataDir()});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  ASSERT_TRUE(read.json) << read.out;
  EXPECT_EQ((*read.json).at("settings").at("sn").get<std::string>(), "A77");
  EXPECT_EQ((*read.json).at("settings").at("calibration2").get<std::string>(), "6 5");
  ASSERT_EQ(bench.ArchivedCaptures().size(), 1u);
  const std::string file = bench.ArchivedCaptures().at(0);
  EXPECT_EQ((*read.json).at("file").get<std::string>(), file);

  CliRun list = bench.Run({"settings", "list", "--json", "--data-dir", bench.DataDir()});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  ASSERT_TRUE(list.json) << list.out;
  ASSERT_EQ((*list.json).at("captures").size(), 1u);
  EXPECT_EQ((*list.json).at("captures").at(0).at("state").get<std::string>(), "archived");
  EXPECT_EQ((*list.json).at("captures").at(0).at("settings").at("sn").get<std::string>(), "A77");

  // The same sensor's settings with another first calibration go back and read back.
  const std::string edited = bench.File("edited.settings.txt");
  WriteFile(edited, Replaced(ReadFile(file), "9 8 7", "1.012500 -4.200000e-01 3.750000e+01 3.3"));
  CliRun restored = bench.Run({"restore", "--port", bench.Port(), "--from", edited, "--json",
                               "--data-dir", bench.DataDir()});
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  ASSERT_TRUE(restored.json) << restored.out;
  EXPECT_TRUE((*restored.json).at("verified").get<bool>());
  EXPECT_EQ(bench.SensorState().at("calibration").get<std::string>(), "1.012500 -4.200000e-01 3.750000e+01 3.3");

  // Another sensor's file is written only when the user says so.
  const std::string other = bench.File("other.settings.txt");
  WriteFile(other, Replaced(ReadFile(file), "sn=\"A77\"", "sn=\"B88\""));
  CliRun refused = bench.Run(
      {"restore", "--port", bench.Port(), "--from", other, "--no", "--data-dir", bench.DataDir()});
  EXPECT_EQ(refused.exitCode, 4) << refused.err;
  EXPECT_NE(refused.err.find("serial number A77"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("serial number B88"), std::string::npos) << refused.err;
  EXPECT_EQ(bench.SensorState().at("sn").get<std::string>(), "A77");
  CliRun forced = bench.Run(
      {"restore", "--port", bench.Port(), "--from", other, "--yes", "--data-dir", bench.DataDir()});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(bench.SensorState().at("sn").get<std::string>(), "B88");

  // A file that is not a settings file is refused before the port is opened.
  WriteFile(bench.File("junk.txt"), "junk");
  CliRun junk = bench.Run({"restore", "--port", bench.Port(), "--from", bench.File("junk.txt"),
                           "--data-dir", bench.DataDir()});
  EXPECT_EQ(junk.exitCode, 2) << junk.err;
}

// restore --from follows the update's rules: what the sensor holds is archived before
// it is overwritten, a file that holds less than the sensor is refused, a sensor that
// cannot confirm the file's serial number is asked about, and an unfinished update's
// capture moves to the archive once it is back in its sensor.
TEST(CliSettings, RestoreKeepsWhatTheSensorHeldAndAsksWhatItCannotConfirm) {
  UpdateBench bench({"--address", "3", "--sn", "A77", "--cal1", "9 8 7", "--cal2", "6 5"});
  ASSERT_FALSE(bench.Port().empty());
  CliRun read = bench.Run({"settings", "read", "--port", bench.Port(), "--data-dir", bench.DataDir()});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const std::string own = ReadFile(bench.ArchivedCaptures().at(0));
  auto restore = [&bench](const std::string& file, std::vector<std::string> more = {}) {
    std::vector<std::string> argv = {"restore", "--port", bench.Port(), "--from", file,
                                     "--json", "--data-dir", bench.DataDir()};
    argv.insert(argv.end(), more.begin(), more.end());
    return bench.Run(argv);
  };

  const std::string poorer = bench.File("poorer.settings.txt");
  WriteFile(poorer, Replaced(own, "calibration=\"9 8 7\"", "calibration=\"\""));
  CliRun refused = restore(poorer, {"--yes"});
  EXPECT_EQ(refused.exitCode, 1) << refused.err;
  EXPECT_NE(refused.err.find("the file lacks a value the sensor holds"), std::string::npos)
      << refused.err;
  EXPECT_EQ(bench.SensorState().at("calibration").get<std::string>(), "9 8 7");

  std::filesystem::create_directories(bench.DataDir() + "/unfinished");
  const std::string unfinished = bench.DataDir() + "/unfinished/A77-20261101-101500.settings.txt";
  WriteFile(unfinished, Replaced(own, "9 8 7", "1 1 1"));
  CliRun restored = restore(unfinished);
  EXPECT_EQ(restored.exitCode, 0) << restored.err;
  ASSERT_TRUE(restored.json) << restored.out;
  EXPECT_TRUE((*restored.json).at("identityConfirmed").get<bool>());
  EXPECT_EQ(bench.SensorState().at("calibration").get<std::string>(), "1 1 1");
  const std::string previous = (*restored.json).at("previousSettingsFile").get<std::string>();
  EXPECT_NE(ReadFile(previous).find("calibration=\"9 8 7\""), std::string::npos);
  EXPECT_TRUE(bench.UnfinishedCaptures().empty());
  EXPECT_EQ(bench.ArchivedCaptures().size(), 3u);  // read, what the sensor held, the capture

  UpdateBench blank({"--no-sn", "--address", "0"});
  ASSERT_FALSE(blank.Port().empty());
  auto restoreBlank = [&blank, &bench](std::vector<std::string> more) {
    std::vector<std::string> argv = {"restore", "--port", blank.Port(), "--from",
                                     bench.ArchivedCaptures().at(0), "--data-dir", blank.DataDir()};
    argv.insert(argv.end(), more.begin(), more.end());
    return blank.Run(argv);
  };
  CliRun unanswered = restoreBlank({});
  EXPECT_EQ(unanswered.exitCode, 4) << unanswered.err;
  EXPECT_NE(unanswered.err.find("reports no serial number, so nothing confirms"), std::string::npos)
      << unanswered.err;
  EXPECT_EQ(blank.SensorState().at("sn").get<std::string>(), "");
  CliRun answered = restoreBlank({"--yes"});
  EXPECT_EQ(answered.exitCode, 0) << answered.err;
  EXPECT_NE(answered.err.find("did not confirm them as its own"), std::string::npos) << answered.err;
  EXPECT_EQ(blank.SensorState().at("sn").get<std::string>(), "A77");
}

// A sensor may answer with bytes that are not UTF-8; --json stays valid JSON, each
// such byte replaced by U+FFFD, and the table passes the bytes on as they came.
TEST(CliSettings, BytesThatAreNotUtf8GiveValidJson) {
  UpdateBench bench({"--sn", "A\xff\xfe" "7", "--cal1", "1 \xc3"});
  ASSERT_FALSE(bench.Port().empty());
  CliRun read = bench.Run(
      {"settings", "read", "--port", bench.Port(), "--json", "--data-dir", bench.DataDir()});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  ASSERT_TRUE(read.json) << read.out;
  const std::string replacement = "\xef\xbf\xbd";
  EXPECT_EQ(read.json->at("settings").at("sn").get<std::string>(),
            "A" + replacement + replacement + "7");
  EXPECT_EQ(read.json->at("settings").at("calibration").get<std::string>(), "1 " + replacement);

  CliRun list = bench.Run({"settings", "list", "--data-dir", bench.DataDir()});
  EXPECT_NE(list.out.find("A\xff\xfe" "7"), std::string::npos) << list.out;
}

}  // namespace
}  // namespace kivo::test
