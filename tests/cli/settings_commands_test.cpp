// The technician's commands: reading a sensor's settings into the archive, listing
// what is saved, and writing a saved file back with its read-back.
#include <gtest/gtest.h>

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
