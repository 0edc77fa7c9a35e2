/*
 * Checks DeviceSettings at its edges against a simulated device. It covers an empty read with and
 * without a prior connection, the old-logger show path, a mask naming no setting, and bad
 * arguments. SetUp initialises the context for every test. Connect goes through ConnectDevice on a
 * direct serial link and then clears the received commands, so each test sees only what
 * DeviceSettings itself sends.
 */
#include "device/device_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/connect_params.h"
#include "device/device_connection.h"
#include "device/device_info.h"
#include "device/kivo_serial.h"
#include "tests/device/sim_device_line.h"

namespace kivo {
namespace {

using sim::SimCommDevice;

class DeviceSettingsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(InitDeviceContext(context, &line.log), 1); }

  void Connect() {
    ConnectParams request;
    std::snprintf(request.portName, sizeof request.portName, "%s", line.Path());
    request.kind = kDirectSerial;
    request.baudSelector = 2;
    ASSERT_EQ(ConnectDevice(context, &request), 1);
    line.With([](SimCommDevice& d) { d.ClearReceived(); });
  }

  test::SimDeviceLine line;
  KivoSerial context;
};

// An empty read still reports the identity bit, filled from the identification made at connect, so
// nothing goes out.
TEST_F(DeviceSettingsTest, EmptyReadAfterConnectSendsNothing) {
  Connect();
  DeviceInfo record;
  uint32_t mask = 0;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(mask, kSettingIdentity);
  EXPECT_STREQ(record.versionText, "QK 2.10");
  EXPECT_EQ(record.firmwareVersion, 210);
  EXPECT_EQ(record.deviceType, 10);
  EXPECT_EQ(context.info.validMask, kSettingIdentity);
  EXPECT_TRUE(line.Received().empty());
}

// Opened without ConnectDevice the device is unidentified, so the same empty read first sends one
// "get -ver".
TEST_F(DeviceSettingsTest, EmptyReadIdentifiesAnUnknownDeviceFirst) {
  ASSERT_EQ(DSOpen(context.port, line.Path(), 9600), 1);
  DeviceInfo record;
  uint32_t mask = 0;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(mask, kSettingIdentity);
  EXPECT_STREQ(record.versionText, "QK 2.10");
  EXPECT_EQ(line.Received(), std::vector<std::string>{"get -ver\r"});
}

// One show page answers both name and interval and also adds the identity and radio mode bits to
// the mask.
TEST_F(DeviceSettingsTest, OldLoggerIsReadThroughShowOnce) {
  line.With([](SimCommDevice& d) { d.Config() = sim::OldLoggerConfig("1.12", "TUV1"); });
  Connect();
  DeviceInfo record;
  uint32_t mask = kSettingName | kSettingInterval;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(mask, kSettingName | kSettingIdentity | kSettingInterval | kSettingRadioMode);
  EXPECT_EQ(line.Received(), std::vector<std::string>{"show\r"});
  EXPECT_STREQ(record.deviceName, "TUV1");
  EXPECT_EQ(record.firmwareVersion, 112);
  EXPECT_EQ(record.measurementInterval, 60);
}

// A bit belonging to no setting gives -1, clears the mask and sends nothing.
TEST_F(DeviceSettingsTest, BitsNoMemberHandlesEndWithNothingDone) {
  Connect();
  DeviceInfo record;
  uint32_t mask = 0x10000000;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsWrite), -1);
  EXPECT_EQ(mask, 0u);
  EXPECT_TRUE(line.Received().empty());
}

// The context is never opened here: a null record or mask gives -10, and direction 2 gives -11.
TEST_F(DeviceSettingsTest, MissingOrBadArguments) {
  DeviceInfo record;
  uint32_t mask = 0;
  EXPECT_EQ(DeviceSettings(context, nullptr, &mask, kSettingsRead), -10);
  EXPECT_EQ(DeviceSettings(context, &record, nullptr, kSettingsRead), -10);
  EXPECT_EQ(DeviceSettings(context, &record, &mask, 2), -11);
}

}  // namespace
}  // namespace kivo
