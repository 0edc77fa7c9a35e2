#include "protocol/settings_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/info_file.h"
#include "protocol/kivo_protocol.h"
#include "tests/support/sensor_line.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

using test::ReadFile;

// The sensor whose settings are captured.
sim::SimSensorConfig Original() {
  sim::SimSensorConfig config;
  config.type = 92;
  config.address = '3';
  config.sn = "SN-1234";
  config.calibration = "1.5 2.5 -3.25";
  config.calibration2 = "0.1 0.2";
  config.vendor = "VAZAVAD";
  config.model = "BRN22";
  config.version = 400;
  config.identificationRest = "A";
  return config;
}

constexpr const char* kOriginalFile =
    "***** Auto-Generated Settings File -- DO NOT EDIT *****\r\n\r\n"
    "type=\"Digital Sensor\"\r\n"
    "identity=\"VAZAVAD BRN22 400A\"\r\n"
    "address=\"3\"\r\n"
    "addressInt=\"51\"\r\n"
    "calibration=\"1.5 2.5 -3.25\"\r\n"
    "calibration2=\"0.1 0.2\"\r\n"
    "sn=\"SN-1234\"\r\n";

class SettingsCaptureTest : public ::testing::Test {
 protected:
  SettingsCaptureTest() : log_(dir_.File("protocol.errors.txt"), kLogVerbose), line_(Original()) {}

  // A run of the program: a protocol context connected to the Pravik, in pass-through.
  std::unique_ptr<Kivo_protocol> Run() {
    auto context = std::make_unique<Kivo_protocol>(&log_);
    InstrumentIdentity identity;
    EXPECT_EQ(DPConnect(*context, line_.Path().c_str(), 2, 3, &identity), 1);
    EXPECT_EQ(test::WriteText(context->device.port, "["), 1);
    context->deviceType = kDigitalSensorInstrumentType;
    return context;
  }
  // The end of a run: the device back at its prompt, the connection ended.
  void EndRun(Kivo_protocol& context) {
    test::WriteText(context.device.port, "`");
    DPDisconnect(context, false);
  }
  // What a reflash does to the sensor's settings.
  void WipeSensor() {
    line_.WithSensor([](sim::SimSensor& s) {
      for (uint32_t a = sim::SimFlash::kInfoStart; a < sim::SimFlash::kInfoEnd; a += 128) {
        s.Flash().EraseSegment(a);
      }
      s.ClearReceived();
      return 0;
    });
  }
  void ExpectOriginalSettings() {
    line_.WithSensor([](sim::SimSensor& s) {
      EXPECT_EQ(s.Address(), '3');
      EXPECT_EQ(s.SerialNumber(), "SN-1234");
      EXPECT_EQ(s.Calibration(), "1.5 2.5 -3.25");
      EXPECT_EQ(s.Calibration2(), "0.1 0.2");
      return 0;
    });
  }
  std::string Path() const { return dir_.File("Brenta 22 Anemometer.settings.txt"); }
  bool Logged(const std::string& needle) const { return test::LogContains(log_.Path(), needle); }

  test::TempDir dir_;
  KivoLog log_;
  test::SensorLine line_;
};

TEST_F(SettingsCaptureTest, CaptureAndRestoreInOneRunUseTheCopyInMemory) {
  auto run = Run();
  ASSERT_EQ(DPSaveInfo(*run, Path().c_str()), 1);
  EXPECT_TRUE(run->settingsSaved);
  EXPECT_EQ(ReadFile(Path()), std::string(kOriginalFile) + "sensorType=\"92\"\r\n");
  EXPECT_TRUE(
      Logged("Kivo_protocol: DPSaveInfo successfully retrieved and saved device settings "
             "to a temp file"));

  WipeSensor();
  std::filesystem::remove(Path());  // the restore must not need the file
  EXPECT_EQ(DPRestoreInfo(*run, Path().c_str(), nullptr), 1);
  ExpectOriginalSettings();
  EXPECT_TRUE(Logged("Kivo_protocol: DPRestoreInfo successfully restored device setting"));
}

TEST_F(SettingsCaptureTest, FreshRunRestoresFromTheFileOfAnEarlierOne) {
  {
    auto earlier = Run();
    ASSERT_EQ(DPSaveInfo(*earlier, Path().c_str()), 1);
    EndRun(*earlier);
  }
  WipeSensor();
  auto run = Run();
  ASSERT_FALSE(run->settingsSaved);
  run->sdi.sensorType = 108;  // left by an earlier run with a WP-8, which keeps its own Xb
  EXPECT_EQ(DPRestoreInfo(*run, Path().c_str(), nullptr), 1);
  EXPECT_TRUE(run->settingsSaved);
  // The second calibration goes back too: the type came from the running firmware.
  ExpectOriginalSettings();
  EXPECT_EQ(line_.WithSensor([](sim::SimSensor& s) { return s.Count("?Xb0.1 0.2!"); }), 1);
}

TEST_F(SettingsCaptureTest, RestoreRefusesAFileThatIsNotASensorFile) {
  test::WriteFile(Path(), "identity=\"x\"\r\naddressInt=\"49\"\r\ncalibration=\"9\"\r\n");
  WipeSensor();
  auto run = Run();
  EXPECT_EQ(DPRestoreInfo(*run, Path().c_str(), nullptr), kInfoFileNotSensorFile);
  EXPECT_FALSE(run->settingsSaved);
  EXPECT_EQ(line_.SensorTraffic(), "");
  EXPECT_TRUE(
      Logged("Kivo_protocol: DPRestoreInfo received error -30 trying to read device "
             "settings from " +
             Path()));

  EXPECT_EQ(DPRestoreInfo(*run, dir_.File("none.txt").c_str(), nullptr), kInfoFileMissing);
}

TEST_F(SettingsCaptureTest, SensorThatDoesNotIdentifyItselfIsNotCaptured) {
  line_.WithSensor([](sim::SimSensor& s) {
    s.Faults().silent = true;
    return 0;
  });
  auto run = Run();
  run->sdi.timeoutMs = 300;
  EXPECT_EQ(DPSaveInfo(*run, Path().c_str()), -21);
  EXPECT_FALSE(run->settingsSaved);
  EXPECT_FALSE(test::FileExists(Path()));
  EXPECT_TRUE(
      Logged("Kivo_protocol: DPSaveInfo received error -21 trying to collect device "
             "settings"));
}

TEST_F(SettingsCaptureTest, FileThatCannotBeWrittenLeavesTheCaptureInMemory) {
  auto run = Run();
  const std::string path = dir_.File("missing/settings.txt");
  EXPECT_EQ(DPSaveInfo(*run, path.c_str()), -ENOENT);
  EXPECT_TRUE(run->settingsSaved);
  EXPECT_EQ(run->sdi.sn, "SN-1234");
  EXPECT_TRUE(
      Logged("Kivo_protocol: DPSaveInfo received error -2 trying to save device settings "
             "to a temp file"));
}

}  // namespace
}  // namespace kivo
