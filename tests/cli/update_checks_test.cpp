// What could keep a sensor's settings from coming back is found before its loader
// starts: a firmware image that does not suit the sensor, a value no write command
// can carry. The run stops with a report that says what, and the sensor is untouched.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"

namespace kivo::test {
namespace {

// The built-in image as a TI-Text file, with one more section placed at `address`.
std::string ImageWithSectionAt(UpdateBench& bench, const std::string& address) {
  const std::string plain = bench.File("plain.txt");
  CliRun dump = bench.Run({"dump", plain});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  std::string text = ReadFile(plain);
  const std::size_t vectors = text.find("@FFE0");
  EXPECT_NE(vectors, std::string::npos);
  text.insert(vectors, "@" + address + "\n01 02 03 04\n");
  const std::string file = bench.File("extra-" + address + ".txt");
  WriteFile(file, text);
  return file;
}

struct CheckCase {
  const char* name;
  std::vector<std::string> sim;
  std::string sectionAt;  // a firmware file with a section there, when not empty
  std::string title;
  std::string says;  // part of the report
  int result;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

const CheckCase kChecks[] = {
    {"ImageBeyondTheFlash", {}, "90000", "Firmware Error", "0x90000", -103},
    {"ImageInTheLoadersArea", {}, "0FE00", "Firmware Error", "0x0FE00", -104},
    {"SerialNumberNoWriteCanCarry",
     {"--sn", std::string(60, '7')},
     "",
     "Settings Error",
     "serial number: it has 60 characters and a write can carry 58",
     -153},
};

class CliUpdateChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CliUpdateChecks, StopBeforeTheLoaderStarts) {
  const CheckCase& c = GetParam();
  std::vector<std::string> sim = {"--sensor-version", "105"};
  sim.insert(sim.end(), c.sim.begin(), c.sim.end());
  UpdateBench bench(sim);
  ASSERT_FALSE(bench.Port().empty());
  std::vector<std::string> args;
  if (!c.sectionAt.empty()) args = {"--firmware", ImageWithSectionAt(bench, c.sectionAt)};

  CliRun run = bench.Update(args);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ASSERT_TRUE(run.json) << run.out;
  EXPECT_EQ(run.Result(), c.result);
  ASSERT_EQ(run.Reports().size(), 1u) << run.out;
  EXPECT_EQ(run.Reports().at(0).at("title").get<std::string>(), c.title);
  const std::string text = run.Reports().at(0).at("text").get<std::string>();
  EXPECT_NE(text.find(c.says), std::string::npos) << text;
  EXPECT_NE(text.find("Nothing was changed on the sensor."), std::string::npos) << text;

  const Json sensor = bench.SensorState();
  EXPECT_FALSE(sensor.at("settingsErased").get<bool>());
  EXPECT_TRUE(sensor.at("firmwareIntact").get<bool>());
  EXPECT_EQ(sensor.at("loaderState").get<std::string>(), "not running");
  EXPECT_EQ(sensor.at("version").get<int>(), 105);
}

INSTANTIATE_TEST_SUITE_P(Rows, CliUpdateChecks, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           return std::string(info.param.name);
                         });

// A first calibration of 60 characters, more than the old 64-byte write command
// held, is carried whole: captured, written back and read back.
TEST(CliUpdate, LongCalibrationTravelsWhole) {
  const std::string calibration = "1.012500 -4.200000e-01 3.750000e+01 3.300000e-03 125.0 -40.0";
  UpdateBench bench({"--sensor-version", "105", "--updated-version", "107", "--cal1", calibration});
  ASSERT_FALSE(bench.Port().empty());
  CliRun run = bench.Update({});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(bench.SensorState().at("calibration").get<std::string>(), calibration);
}

}  // namespace
}  // namespace kivo::test
