// Connecting to a logger over a radio link: login by name or by query, the host's
// module set up at connect, the logout probe, and the settings over the air.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/connect_params.h"
#include "device/device_connection.h"
#include "device/device_info.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "device/radio_module.h"
#include "tests/device/sim_logger_line.h"

namespace kivo {
namespace {

using sim::CommFault;
using sim::SimLogger;
using sim::SimRadioLink;
using test::LoggerTest;
using test::Reach;
using Lines = std::vector<std::string>;

// Login by name sends a single login line, and that name is taken as the device name.
TEST_F(LoggerTest, ALoggerIsLoggedInByNameReadOverTheAirAndLoggedOut) {
  Start(sim::TuvarConfig("2.02"), Reach::kRadio);
  ConnectParams request;
  std::snprintf(request.portName, sizeof request.portName, "%s", line->Path());
  request.kind = kRadioLink;
  std::snprintf(request.loginName, sizeof request.loginName, "LOG1");
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  EXPECT_EQ(line->Received(), Lines{"login LOG1\r"});
  EXPECT_STREQ(context.info.deviceName, "LOG1");
  EXPECT_EQ(request.baudSelector, 2);
  EXPECT_EQ(context.tries, 5u);  // the radio tries

  DeviceInfo record;
  uint32_t mask = kSettingSiteName;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_STREQ(record.siteName, "Lake Ridge");
  EXPECT_EQ(record.firmwareVersion, 202);

  line->ClearReceived();
  // Disconnecting sends logout followed by the same login line, and the remote radio is expected
  // to be asleep afterwards.
  EXPECT_EQ(DisconnectDevice(context, false), 1);
  EXPECT_EQ(line->Received(), (Lines{"logout\r", "login LOG1\r"}));
  EXPECT_TRUE(line->With([](SimLogger&, SimRadioLink& r) { return r.Asleep(); }));
  EXPECT_TRUE(line->Logged("DisconnectDevice successful"));
}

// With no login name, the device name comes from whoever answers the query.
TEST_F(LoggerTest, WithoutANameTheRadioIsAskedWhoListens) {
  Connect(sim::TuvarConfig("2.02"), Reach::kRadio);
  EXPECT_STREQ(context.info.deviceName, "LOG1");
  EXPECT_TRUE(line->Logged("QueryCommand heard from: LOG1"));
}

// configureRadio sets up the host's module with AT commands before the login. The channel goes as
// given and the sub-channel in hex (0x1A2B as "1A2B"), followed by ATWR and ATCN.
TEST_F(LoggerTest, ConfigureRadioTunesTheHostsModuleBeforeTheLogin) {
  Start(sim::TuvarConfig("2.02"), Reach::kRadio);
  line->With([](SimLogger&, SimRadioLink& r) { r.HostModule().Config().channel = 0; });
  ConnectParams request;
  std::snprintf(request.portName, sizeof request.portName, "%s", line->Path());
  request.kind = kRadioLink;
  std::snprintf(request.loginName, sizeof request.loginName, "LOG1");
  request.configureRadio = true;
  request.radioChannel = 3;
  request.radioSubChannel = 0x1A2B;
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  EXPECT_EQ(line->Received(),
            (Lines{"+++", "ATHP3\r", "ATDT1A2B\r", "ATWR\r", "ATCN\r", "login LOG1\r"}));

  // The trait and the identity first; then the radio settings come from the request.
  DeviceInfo record;
  uint32_t mask = kSettingTrait;
  ASSERT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  line->ClearReceived();
  mask = kRadioSettingBits;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  // Nothing is sent: channel and sub-channel come from the request, and the version bit is left
  // out of the mask. The log shows the sub-channel in decimal as 6699.
  EXPECT_TRUE(line->Received().empty());
  EXPECT_EQ(mask, kSettingRadioChannel | kSettingRadioSubChannel | kSettingIdentity);
  EXPECT_EQ(record.radioChannel, 3);
  EXPECT_EQ(record.radioSubChannel, 0x1A2B);
  EXPECT_TRUE(line->Logged("MSRadioCommand knows the RCH is 3 and RSCH is 6699 (can't get RVER)"));
}

// A channel of 7 fails the connect with -23 and leaves the context unconnected, with no bare
// "login" sent.
TEST_F(LoggerTest, ARefusedModuleSetupFailsTheConnect) {
  Start(sim::TuvarConfig("2.02"), Reach::kRadio);
  ConnectParams request;
  std::snprintf(request.portName, sizeof request.portName, "%s", line->Path());
  request.kind = kRadioLink;
  request.configureRadio = true;
  request.radioChannel = 7;
  EXPECT_EQ(ConnectDevice(context, &request), -23);
  EXPECT_EQ(context.params.kind, kNotConnected);
  EXPECT_EQ(line->Count("login\r"), 0);
}

// Over the air, MSRadioCommand reads the host's module with AT commands and clears the version
// from "X" to empty, leaving it out of the mask. A write that way is refused with -12, clears the
// mask and sends nothing.
TEST_F(LoggerTest, OverTheAirTheRadioSettingsComeFromTheHostsModule) {
  Connect(sim::TuvarConfig("2.02"), Reach::kRadio, 0, "LOG1");
  DeviceInfo record;
  uint32_t identity = 0;
  ASSERT_EQ(DeviceSettings(context, &record, &identity, kSettingsRead), 1);
  line->ClearReceived();
  int32_t channel = -1;
  int32_t subChannel = -1;
  char version[9] = "X";
  uint32_t mask = kRadioSettingBits;
  EXPECT_EQ(MSRadioCommand(context, &channel, &subChannel, version, kSettingsRead, &mask), 1);
  EXPECT_EQ(line->Received(), (Lines{"+++", "ATHP\r", "ATDT\r", "ATCN\r"}));
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(subChannel, 0x1A2B);
  EXPECT_STREQ(version, "");
  EXPECT_EQ(mask, kSettingRadioChannel | kSettingRadioSubChannel);

  line->ClearReceived();
  mask = kSettingRadioChannel;
  EXPECT_EQ(MSRadioCommand(context, &channel, &subChannel, version, kSettingsWrite, &mask), -12);
  EXPECT_EQ(mask, 0u);
  EXPECT_TRUE(line->Received().empty());
}

// Over the air a silent member is sent once, with no retry and no re-login, and the read ends with
// -21.
TEST_F(LoggerTest, SilenceOverTheAirIsNotLoggedInAgain) {
  Connect(sim::TuvarConfig("2.02"), Reach::kRadio, 1, "LOG1");
  DeviceInfo record;
  uint32_t mask = 0;
  ASSERT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);  // identifies
  line->With([](SimLogger& l, SimRadioLink&) { l.Inject(CommFault::kSilence, "get -site\r"); });
  line->ClearReceived();
  mask = kSettingSiteName | kSettingSerialNumber;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), -21);
  EXPECT_EQ(line->Received(), Lines{"get -site\r"});
}

}  // namespace
}  // namespace kivo
