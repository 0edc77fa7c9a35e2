// DeviceSettings against a simulated logger: the member order, the re-login on
// silence, the stops and the partial results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device_info.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "tests/device/sim_logger_line.h"

namespace kivo {
namespace {

using sim::CommFault;
using sim::SimLogger;
using sim::SimRadioLink;
using test::LoggerTest;
using Lines = std::vector<std::string>;

// Sets the low 28 bits; the read below returns all of them while sending 27 get commands.
constexpr uint32_t kEverySetting = 0x0FFFFFFF;

// Each setting is asked once, in one fixed order, with the trait ahead of every radio command.
TEST_F(LoggerTest, EverySettingIsReadOnceInTheFixedOrder) {
  Connect(sim::CellularTuvarConfig("2.02"));
  DeviceInfo record;
  uint32_t mask = kEverySetting;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(mask, kEverySetting);
  EXPECT_EQ(
      line->Received(),
      (Lines{"get -i\r",     "get -devid\r", "get -report\r", "get -depth\r",  "get -lat\r",
             "get -long\r",  "get -tz\r",    "get -site\r",   "get -sn\r",     "get -w\r",
             "get -padc\r",  "get -ports\r", "get -trait\r",  "get -r\r",      "get -rver\r",
             "get -rch\r",   "get -rsch\r",  "get -data\r",   "get -build\r",  "get -adc30\r",
             "get -adc15\r", "get -apn\r",   "get -user\r",   "get -passwd\r", "get -authkey\r",
             "get -host\r",  "get -ipport\r"}));
  EXPECT_STREQ(record.deviceName, "CELL1");
  EXPECT_STREQ(record.siteName, "Lake Ridge");
  EXPECT_DOUBLE_EQ(record.latitude, 46.5201);
  EXPECT_EQ(record.portDepths[4], 50);
  EXPECT_EQ(record.trait, 0x4009u);
  EXPECT_EQ(record.radioChannel, 3);
  EXPECT_EQ(record.radioSubChannel, 0x1A2B);
  EXPECT_STREQ(record.radioVersion, "1042");
  EXPECT_EQ(record.adc15First[0], 50);
  EXPECT_STREQ(record.host, "data.example.net");
  EXPECT_EQ(record.ipPort, 5000);
  // Both the caller's record and the context's own copy end up marked valid for every bit.
  EXPECT_EQ(record.validMask, kEverySetting);
  EXPECT_EQ(context.info.validMask, kEverySetting);
}

// Asking for the channel alone brings in the trait first, and the returned mask reports the trait
// and identity as read too.
TEST_F(LoggerTest, ARadioReadReadsTheTraitFirst) {
  Connect(sim::TuvarConfig("2.02"));
  DeviceInfo record;
  uint32_t mask = kSettingRadioChannel;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(line->Received(), (Lines{"get -trait\r", "get -rch\r"}));
  EXPECT_EQ(mask, kSettingRadioChannel | kSettingTrait | kSettingIdentity);
  EXPECT_EQ(record.radioChannel, 3);

  // Once the trait is known it is not asked again.
  line->ClearReceived();
  mask = kSettingRadioSubChannel;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(line->Received(), Lines{"get -rsch\r"});
}

// With no module and a stored trait of 255, only the trait is asked; the radio bits end in -35
// without any radio command sent.
TEST_F(LoggerTest, ARadioReadWithoutAModuleAsksNothingOfIt) {
  sim::LoggerConfig config = sim::TuvarConfig("2.02");
  config.radio.reset();
  config.storedTrait = 255;
  Connect(config);
  DeviceInfo record;
  uint32_t mask = kRadioSettingBits;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), -35);
  EXPECT_EQ(line->Received(), Lines{"get -trait\r"});
  EXPECT_EQ(mask, kSettingTrait | kSettingIdentity);
}

// After one silent transaction DeviceSettings logs in again with "get -ver" and repeats the same
// member, then goes on to the next, still returning 1.
TEST_F(LoggerTest, ADeviceFallingSilentIsLoggedInAgainAndTheMemberRunsAgain) {
  Connect(sim::TuvarConfig("2.02"));
  // Silent for one whole transaction (three attempts).
  line->With([](SimLogger& l, SimRadioLink&) { l.Inject(CommFault::kSilence, "get -site\r", 3); });
  DeviceInfo record;
  uint32_t mask = kSettingSiteName | kSettingSerialNumber;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(mask, kSettingSiteName | kSettingSerialNumber | kSettingIdentity);
  EXPECT_EQ(line->Received(), (Lines{"get -site\r", "get -site\r", "get -site\r", "get -ver\r",
                                     "get -site\r", "get -sn\r"}));
  EXPECT_STREQ(record.siteName, "Lake Ridge");
  EXPECT_TRUE(line->Logged("******: DeviceSettings re-connected to device"));
}

// With tries at 2 the silent member gets two rounds of three sends, each round followed by a
// re-login, before -21. Later members are never reached, and only identity stays in the mask.
TEST_F(LoggerTest, ADeviceThatStaysSilentIsLoggedInAgainUpToTriesTimes) {
  Connect(sim::TuvarConfig("2.02"), test::Reach::kDirect, 2);
  line->With([](SimLogger& l, SimRadioLink&) { l.Inject(CommFault::kSilence, "get -site\r"); });
  DeviceInfo record;
  uint32_t mask = kSettingSiteName | kSettingSerialNumber;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), -21);
  EXPECT_EQ(line->Count("get -ver\r"), 2);
  EXPECT_EQ(line->Count("get -site\r"), 3 * 2);
  EXPECT_EQ(line->Count("get -sn\r"), 0);
  EXPECT_EQ(mask, kSettingIdentity);
}

// Silent from the start with tries at 1, the re-login itself finds nothing and the read ends with
// -21.
TEST_F(LoggerTest, ADeviceGoneForGoodEndsTheReadAtTheFirstLogin) {
  Connect(sim::TuvarConfig("2.02"), test::Reach::kDirect, 1);
  line->With([](SimLogger& l, SimRadioLink&) { l.Inject(CommFault::kSilence); });
  DeviceInfo record;
  uint32_t mask = kSettingSiteName | kSettingSerialNumber;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), -21);
  EXPECT_EQ(line->Count("get -sn\r"), 0);
  EXPECT_TRUE(line->Logged("DeviceLogin: nothing is listening over the serial port"));
}

// An empty name is not retried: the read returns -36 after a single "get -i", and the site is
// never asked.
TEST_F(LoggerTest, AnEmptyNameStopsTheRead) {
  Connect(sim::TuvarConfig("2.02"));
  line->With([](SimLogger& l, SimRadioLink&) { l.Inject(CommFault::kEmptyAnswer, "get -i\r"); });
  DeviceInfo record;
  uint32_t mask = kSettingName | kSettingSiteName;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), -36);
  EXPECT_EQ(line->Received(), Lines{"get -i\r"});
  EXPECT_EQ(mask, kSettingIdentity);
}

// Unlike the empty name, a failed latitude lets the read go on, so the site is still read and the
// result is the partial -35. Latitude loses its valid bit in both the context and the record,
// though it was valid before.
TEST_F(LoggerTest, AFailedLatitudeIsPartialAndNoLongerValid) {
  Connect(sim::TuvarConfig("2.02"));
  DeviceInfo record;
  uint32_t mask = kSettingLatitude;
  ASSERT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  ASSERT_TRUE(context.info.validMask & kSettingLatitude);

  line->With([](SimLogger& l, SimRadioLink&) { l.Config().latitude.clear(); });
  mask = kSettingLatitude | kSettingSiteName;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), -35);
  EXPECT_EQ(mask, kSettingSiteName | kSettingIdentity);
  EXPECT_FALSE(context.info.validMask & kSettingLatitude);
  EXPECT_FALSE(record.validMask & kSettingLatitude);
  EXPECT_TRUE(record.validMask & kSettingSiteName);
}

// The write copies the whole record into context.info, so reportMode 99 arrives there, but it
// sends only the masked settings. The ports go out as all five values, unchanged ones included,
// and the channel reaches the simulated module.
TEST_F(LoggerTest, AWriteTakesTheWholeRecordAndSendsOnlyTheMaskedSettings) {
  Connect(sim::TuvarConfig("2.02"));
  DeviceInfo record;
  uint32_t mask = kSettingSiteName | kSettingPorts;
  ASSERT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  line->ClearReceived();

  std::snprintf(record.siteName, sizeof record.siteName, "Upper Pond");
  record.ports[4] = 9;
  record.reportMode = 99;  // not in the mask: not sent
  mask = kSettingSiteName | kSettingPorts | kSettingRadioChannel;
  record.radioChannel = 5;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsWrite), 1);
  EXPECT_EQ(mask, kSettingSiteName | kSettingPorts | kSettingRadioChannel);
  EXPECT_EQ(line->Received(),
            (Lines{"set -site Upper Pond\r", "set -ports 1 2 3 0 9\r", "set -rch 5\r"}));
  EXPECT_STREQ(context.info.siteName, "Upper Pond");
  EXPECT_EQ(context.info.reportMode, 99);
  EXPECT_EQ(line->With([](SimLogger& l, SimRadioLink&) { return l.Radio()->Config().channel; }), 5);
}

// On this 1.04 Tuvar the site write sends nothing, yet it ends with -35 and an empty mask rather
// than the -1 of a mask naming no setting.
TEST_F(LoggerTest, AWriteThatNothingAcceptsIsPartialWithNothingDone) {
  Connect(sim::TuvarConfig("1.04"));
  DeviceInfo record = context.info;
  uint32_t mask = kSettingSiteName;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsWrite), -35);
  EXPECT_EQ(mask, 0u);
  EXPECT_TRUE(line->Received().empty());
}

// The old model is read through one show page and then refused with -13.
TEST_F(LoggerTest, OldTuvimBelowOneTenIsNotSupported) {
  Connect(sim::OldTuvimConfig("1.05"));
  DeviceInfo record;
  uint32_t mask = kSettingName;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), -13);
  EXPECT_EQ(line->Received(), Lines{"show\r"});
  EXPECT_TRUE(line->Logged("DeviceSettings: old Vaultline model 007 not supported"));
}

// After show, the padc rate is read with the model's own "hertz" command; show also supplies the
// identity and radio mode bits.
TEST_F(LoggerTest, OldTuvimIsReadThroughShowAndTheRestByItsOwnCommands) {
  Connect(sim::OldTuvimConfig("1.70"));
  DeviceInfo record;
  uint32_t mask = kSettingName | kSettingInterval | kSettingPadcRate;
  EXPECT_EQ(DeviceSettings(context, &record, &mask, kSettingsRead), 1);
  EXPECT_EQ(line->Received(), (Lines{"show\r", "hertz\r"}));
  EXPECT_EQ(mask, kSettingName | kSettingIdentity | kSettingInterval | kSettingRadioMode |
                      kSettingPadcRate);
  EXPECT_EQ(record.firmwareVersion, 170);
  EXPECT_EQ(record.padcRate, 10);
}

}  // namespace
}  // namespace kivo
