/*
 * Checks MSRadioCommand, which reads and writes a logger's radio channel, sub-channel and module
 * version, against simulated loggers. RadioTest routes both directions through the context's own
 * info fields, so a read lands in context.info and a write sends what the test put there. The
 * cases cover Tuvar and Tuvim get and set commands, a missing module and values the module
 * refuses. They also cover empty answers, an old-firmware Tuvim reached through AT commands, and a
 * device with no radio commands.
 */
#include "device/radio_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device_identification.h"
#include "device/device_info.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "tests/device/sim_device_line.h"
#include "tests/device/sim_logger_line.h"

namespace kivo {
namespace {

using sim::SimLogger;
using sim::SimRadioLink;
using test::LoggerTest;
using Lines = std::vector<std::string>;

class RadioTest : public LoggerTest {
 protected:
  // context.info's radio fields are both the source of a write and the target of a read.
  int Radio(int direction, uint32_t* mask) {
    return MSRadioCommand(context, &context.info.radioChannel, &context.info.radioSubChannel,
                          context.info.radioVersion, direction, mask);
  }
};

// A Tuvar answers the value alone, a Tuvim puts "OK\r" before it.
class RadioReadsAndWrites : public RadioTest, public testing::WithParamInterface<const char*> {
 protected:
  sim::LoggerConfig Config() const {
    return std::string(GetParam()) == "Tuvar" ? sim::TuvarConfig("2.02") : sim::TuvimConfig();
  }
};

TEST_P(RadioReadsAndWrites, ChannelSubChannelAndVersion) {
  Connect(Config());
  uint32_t mask = kRadioSettingBits;
  // The read asks version first, then channel, then sub-channel. The sub-channel arrives as 0x1A2B
  // and is logged in decimal, 6699.
  EXPECT_EQ(Radio(kSettingsRead, &mask), 1);
  EXPECT_EQ(mask, kRadioSettingBits);
  EXPECT_EQ(line->Received(), (Lines{"get -rver\r", "get -rch\r", "get -rsch\r"}));
  EXPECT_EQ(context.info.radioChannel, 3);
  EXPECT_EQ(context.info.radioSubChannel, 0x1A2B);
  EXPECT_STREQ(context.info.radioVersion, "1042");
  EXPECT_TRUE(line->Logged("MSRadioCommand found rver 1042"));
  EXPECT_TRUE(line->Logged("MSRadioCommand found rsch 6699"));

  line->ClearReceived();
  context.info.radioChannel = 5;
  context.info.radioSubChannel = 0x1F;
  mask = kRadioSettingBits;  // the version cannot be written
  // The sub-channel is sent in hex (0x1F as "1F") and logged in decimal as 31. The version bit is
  // dropped from the returned mask, and nothing is sent for it.
  EXPECT_EQ(Radio(kSettingsWrite, &mask), 1);
  EXPECT_EQ(mask, kSettingRadioChannel | kSettingRadioSubChannel);
  EXPECT_EQ(line->Received(), (Lines{"set -rch 5\r", "set -rsch 1F\r"}));
  EXPECT_TRUE(line->Logged("MSRadioCommand set rsch to 31"));
  EXPECT_EQ(line->With([](SimLogger& l, SimRadioLink&) { return l.Radio()->Config().channel; }), 5);
}

INSTANTIATE_TEST_SUITE_P(Loggers, RadioReadsAndWrites, testing::Values("Tuvar", "Tuvim"));

struct NoRadioCase {
  const char* label;
  bool fitted;
  const char* version;
};

class NoRadio : public RadioTest, public testing::WithParamInterface<NoRadioCase> {};

// A version starting "00" and a missing module both end with -45 after the version question alone,
// with an empty mask. In the fitted case the stale "OLD" version text is expected to be cleared.
TEST_P(NoRadio, EndsAfterTheVersion) {
  sim::LoggerConfig config = sim::TuvarConfig("2.02");
  if (GetParam().fitted) {
    config.radio->version = GetParam().version;
  } else {
    config.radio.reset();
  }
  Connect(config);
  std::snprintf(context.info.radioVersion, sizeof context.info.radioVersion, "OLD");
  uint32_t mask = kRadioSettingBits;
  EXPECT_EQ(Radio(kSettingsRead, &mask), -45);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(line->Received(), Lines{"get -rver\r"});
  EXPECT_TRUE(line->Logged("MSRadioCommand couldn't find a radio"));
  if (GetParam().fitted) {
    EXPECT_STREQ(context.info.radioVersion, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, NoRadio,
                         testing::Values(NoRadioCase{"VersionStartingWith00", true, "0012"},
                                         NoRadioCase{"NoModuleFitted", false, ""}),
                         [](const testing::TestParamInfo<NoRadioCase>& info) {
                           return info.param.label;
                         });

// The refused channel is asked tries times and ends the call with -35, while the sub-channel is
// still read and kept in the mask.
TEST_F(RadioTest, AChannelOfSevenIsNeverAccepted) {
  sim::LoggerConfig config = sim::TuvarConfig("2.02");
  config.radio->channel = 7;
  Connect(config);
  uint32_t mask = kSettingRadioChannel | kSettingRadioSubChannel;
  EXPECT_EQ(Radio(kSettingsRead, &mask), -35);
  EXPECT_EQ(mask, kSettingRadioSubChannel);
  EXPECT_EQ(line->Count("get -rch\r"), 3);  // tries
  EXPECT_TRUE(line->Logged("MSRadioCommand could not find rch"));
  EXPECT_TRUE(line->Logged("MSRadioCommand failed with error -35 setting 1024"));

  mask = kSettingRadioChannel;
  // Asked alone, the same refusal gives -30 with an empty mask, since nothing else succeeded.
  EXPECT_EQ(Radio(kSettingsRead, &mask), -30);
  EXPECT_EQ(mask, 0u);
}

// With only the sub-channel bit set, "get -rsch" is the one command, with no version question
// before it.
TEST_F(RadioTest, OnlyTheSubChannelIsAskedForWhenOnlyItIsWanted) {
  Connect(sim::TuvarConfig("2.02"));
  uint32_t mask = kSettingRadioSubChannel;
  EXPECT_EQ(Radio(kSettingsRead, &mask), 1);
  EXPECT_EQ(line->Received(), Lines{"get -rsch\r"});
  EXPECT_EQ(mask, kSettingRadioSubChannel);
}

// Empty answers stop at the first question, returning 0 with an empty mask.
TEST_F(RadioTest, EmptyAnswersReadNothing) {
  Connect(sim::TuvarConfig("2.02"));
  line->With([](SimLogger& l, SimRadioLink&) { l.Inject(sim::CommFault::kEmptyAnswer); });
  uint32_t mask = kRadioSettingBits;
  EXPECT_EQ(Radio(kSettingsRead, &mask), 0);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(line->Count("get -rver\r"), 1);
}

// An old-firmware Tuvim passes the line to its module between two "term\r".
TEST_F(RadioTest, OldTuvimTalksToItsModuleInAtCommands) {
  Connect(sim::OldTuvimConfig("1.70"));
  uint32_t mask = kRadioSettingBits;
  EXPECT_EQ(Radio(kSettingsRead, &mask), 1);
  EXPECT_EQ(mask, kRadioSettingBits);
  // Between the two "term" lines ATHP, ATDT and ATVR read channel, sub-channel and version, after
  // "+++" and before ATCN.
  EXPECT_EQ(line->Received(),
            (Lines{"term\r", "+++", "ATHP\r", "ATDT\r", "ATVR\r", "ATCN\r", "term\r"}));
  EXPECT_EQ(context.info.radioChannel, 3);
  EXPECT_EQ(context.info.radioSubChannel, 0x1A2B);
  EXPECT_STREQ(context.info.radioVersion, "1042");
  EXPECT_TRUE(line->Logged("Vb7Config found rsch 6699"));

  line->ClearReceived();
  context.info.radioChannel = 6;
  context.info.radioSubChannel = 0xBEEF;
  mask = kSettingRadioChannel | kSettingRadioSubChannel;
  EXPECT_EQ(Radio(kSettingsWrite, &mask), 1);
  EXPECT_EQ(mask, kSettingRadioChannel | kSettingRadioSubChannel);
  // The write puts the values into the same commands, the sub-channel in hex, then saves with
  // ATWR, and the module counts one save.
  EXPECT_EQ(line->Received(),
            (Lines{"term\r", "+++", "ATHP6\r", "ATDTBEEF\r", "ATWR\r", "ATCN\r", "term\r"}));
  EXPECT_TRUE(line->Logged("Vb7Config saved configuration"));
  EXPECT_EQ(line->With([](SimLogger& l, SimRadioLink&) { return l.Radio()->Saves(); }), 1);
}

// The module refuses channel 7 but takes the sub-channel, so the call returns -35 with only the
// sub-channel bit left.
TEST_F(RadioTest, AModuleRefusingAChannelIsAPartialWrite) {
  Connect(sim::OldTuvimConfig("1.70"));
  context.info.radioChannel = 7;  // the module takes 0 to 6
  context.info.radioSubChannel = 0x10;
  uint32_t mask = kSettingRadioChannel | kSettingRadioSubChannel;
  EXPECT_EQ(Radio(kSettingsWrite, &mask), -35);
  EXPECT_EQ(mask, kSettingRadioSubChannel);
  EXPECT_TRUE(line->Logged("Vb7Config failed with error -35 and 1"));
}

// A Pravik identified without radio commands gets -1 and an empty mask with nothing sent, even
// though the sub-channel and version pointers are null. A null mask is rejected with -10.
TEST(RadioCapability, ADeviceWithoutRadioCommandsIsAskedNothing) {
  test::SimDeviceLine line;  // a Pravik
  KivoSerial context;
  ASSERT_EQ(InitDeviceContext(context, &line.log), 1);
  ASSERT_EQ(DSOpen(context.port, line.Path(), 9600), 1);
  ASSERT_EQ(VerCommand(context, true), 1);
  line.With([](sim::SimCommDevice& d) { d.ClearReceived(); });
  uint32_t mask = kRadioSettingBits;
  EXPECT_EQ(
      MSRadioCommand(context, &context.info.radioChannel, nullptr, nullptr, kSettingsRead, &mask),
      -1);
  EXPECT_EQ(mask, 0u);
  EXPECT_TRUE(line.Received().empty());
  EXPECT_EQ(MSRadioCommand(context, nullptr, nullptr, nullptr, kSettingsRead, nullptr), -10);
}

}  // namespace
}  // namespace kivo
