#include "sim/sim_sensor.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::sim {
namespace {

TEST(SimSensor, AnswersWhenAddressedAndKeepsWritesInInformationMemory) {
  SimSensorConfig config;
  config.address = '2';
  SimSensor sensor(config);
  EXPECT_EQ(sensor.Command("?!"), "2\r\n");
  EXPECT_EQ(sensor.Command("2!"), "2\r\n");
  EXPECT_EQ(sensor.Command("0!"), "");  // another sensor's address
  EXPECT_EQ(sensor.Command("2A5!"), "5\r\n");
  EXPECT_EQ(sensor.Command("?X57 8!"), "5OK\r\n");
  EXPECT_EQ(sensor.Command("?X4!"), "5 7 8\r\n");
  EXPECT_EQ(sensor.Command("?X9 121!"), "5OK\r\n");
  EXPECT_EQ(sensor.Command("?X8!"), "5y\r\n");
  EXPECT_EQ(sensor.Command("?XQ!"), "");  // unknown: SDI-12 sensors stay quiet

  // What the sensor keeps is in its flash: an erase takes it back to the factory.
  EXPECT_FALSE(sensor.Flash().IsErased(SimFlash::kInfoStart, 128));
  for (uint32_t a = SimFlash::kInfoStart; a < SimFlash::kInfoEnd; a += 128) {
    sensor.Flash().EraseSegment(a);
  }
  EXPECT_EQ(sensor.Command("?!"), "0\r\n");
  EXPECT_EQ(sensor.Command("?X4!"), "0\r\n");
  EXPECT_EQ(sensor.Command("?X#!"), "0\r\n");
  EXPECT_EQ(sensor.Type(), 92);
  EXPECT_TRUE(sensor.State().settingsErased);
}

TEST(SimSensor, ValueLongerThanItsSegmentIsRefused) {
  SimSensor sensor;
  EXPECT_EQ(sensor.Command("?X5" + std::string(128, '1') + "!"), "0ERROR\r\n");
  EXPECT_EQ(sensor.Calibration(), "1.0 0.5 0.25");
}

TEST(SimSensor, FirmwareIsSilentWhileTheLoaderRuns) {
  SimSensor sensor;
  EXPECT_EQ(sensor.Command("?B!"), "0\r\n");
  EXPECT_EQ(sensor.ResidentLoader().State(), LoaderState::kWaitingForConnection);
  EXPECT_EQ(sensor.Command("?!"), "");
  EXPECT_NE(sensor.Loader(), nullptr);

  SimSensorConfig config;
  config.hasLoader = false;
  SimSensor without(config);
  EXPECT_EQ(without.Command("?B!"), "0No BSL\r\n");
  EXPECT_EQ(without.Loader(), nullptr);
}

TEST(SimSensor, StateAsJson) {
  SimSensorConfig config;
  config.sn = "A\"B\\C";
  config.calibration = "1\t2";
  config.calibration2 = "";
  config.firmwareInPlace = false;
  config.version = 123;
  config.identificationRest = "";
  SimSensor sensor(config);
  EXPECT_EQ(ToJson(sensor.State()),
            "{\"address\": \"0\", \"sn\": \"A\\\"B\\\\C\", \"calibration\": \"1\\u00092\", "
            "\"calibration2\": \"\", \"calibrationXO\": \"\", \"type\": 92, "
            "\"typeIsNumeric\": false, \"version\": 123, "
            "\"identification\": \"013VAZAVAD BRN22 123\", \"hasLoader\": true, "
            "\"loaderState\": \"not running\", \"settingsErased\": false, "
            "\"firmwareIntact\": false, \"restarts\": 0}");
}

}  // namespace
}  // namespace kivo::sim
