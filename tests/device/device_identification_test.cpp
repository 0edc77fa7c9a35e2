/*
 * Checks how VerCommand and ParseShowCommand identify a device against a simulated serial device:
 * the type, firmware version and capabilities they decode, how many times they ask, and the
 * fallback to the "show" page for old firmware. The IdentificationTest fixture configures the
 * simulated device, initialises the KivoSerial context with the line's log and opens its port at
 * 9600 baud. Each test then injects faults or replies through line.With. It reads the outcome from
 * context.info, from the commands the device received and from the log.
 */
#include "device/device_identification.h"

#include <gtest/gtest.h>

#include <string>

#include "device/device_types.h"
#include "device/kivo_serial.h"
#include "tests/device/sim_device_line.h"

namespace kivo {
namespace {

using sim::CommFault;
using sim::SimCommDevice;

class IdentificationTest : public testing::Test {
 protected:
  // Moves the config into the simulated device before the context is initialised and the port
  // opened, so the device already answers with it when the first command arrives.
  void Open(sim::CommDeviceConfig config) {
    line.With([&](SimCommDevice& d) { d.Config() = std::move(config); });
    ASSERT_EQ(InitDeviceContext(context, &line.log), 1);
    ASSERT_EQ(DSOpen(context.port, line.Path(), 9600), 1);
  }

  // line holds the simulated device and the log; context is the device context under test and
  // writes into that same log.
  test::SimDeviceLine line;
  KivoSerial context;
};

// One row per reply text, with the device type, type name, firmware version, capabilities and
// capacity VerCommand is expected to derive from it.
struct VersionCase {
  const char* versionText;
  uint8_t type;
  const char* typeName;
  int32_t version;
  uint32_t capabilities;
  uint32_t capacity;
};

class VersionReplies : public IdentificationTest,
                       public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionReplies, GiveTypeVersionAndCapabilities) {
  const VersionCase& c = GetParam();
  Open(sim::OtherDeviceConfig(c.versionText));
  EXPECT_EQ(VerCommand(context, true), 1);
  EXPECT_EQ(context.info.deviceType, c.type);
  EXPECT_STREQ(context.info.deviceTypeName, c.typeName);
  EXPECT_EQ(context.info.firmwareVersion, c.version);
  EXPECT_STREQ(context.info.versionText, c.versionText);
  // Every row answers "get -ver" directly, so each device is expected to be marked as running new
  // firmware.
  EXPECT_EQ(context.info.newFirmware, 1);
  EXPECT_EQ(context.info.capabilities, c.capabilities);
  EXPECT_EQ(context.info.capacity, c.capacity);
  // A successful identification asks exactly once.
  EXPECT_EQ(line.Count("get -ver\r"), 1);
  EXPECT_TRUE(line.Logged("VerCommand found \"" + std::string(c.versionText) + "\" ver " +
                          std::to_string(c.version)));
}

// The rows show several rules. The leading word is matched without regard to case ("TUVAR" and
// "Tuvar", "QK" and "qk"). "2.1" reads as 210, like "2.10". Capabilities depend on the firmware
// version as well as the type, since Tuvar 1.04, 1.18 and 2.02 all differ. An unknown word still
// yields type 0 "Unknown" together with its version.
INSTANTIATE_TEST_SUITE_P(
    Devices, VersionReplies,
    testing::Values(VersionCase{"TUVAR 1.18", 3, "Tuvar", 118,
                                0x7737 + 0xC00000 + 0x70000 + 0x8800 + 0x40 + 0x80, 36864},
                    VersionCase{"Tuvar 2.02", 3, "Tuvar", 202,
                                0x7737 | 0x4000000 | 0x1000000 | 0x200000 | 0xC00000 | 0x70000 |
                                    0x8800 | 0x40 | 0x80,
                                36864},
                    VersionCase{"Tuvar 1.04", 3, "Tuvar", 104, 0x7737, 36864},
                    VersionCase{"QK 2.10", 10, "Pravik", 210, 0x1D3083, 5000},
                    VersionCase{"qk 2.1", 10, "Pravik", 210, 0x1D3083, 5000},
                    VersionCase{"QSD 1.05", 8, "Sorvel Comm Dev", 105, 0x3007, 0},
                    VersionCase{"Tuvim 2.00", 2, "Tuvim", 200, 0x371F, 3384},
                    VersionCase{"QP 1.09", 4, "Pelorin", 109, 0x4503 | 0x20000 | 0x80, 28672},
                    VersionCase{"QP 1.04", 4, "Pelorin", 104, 0x4503, 28672},
                    VersionCase{"TUVIB 2.04", 6, "Tuvib", 204, 0x74BE | 0x40000, 3348},
                    VersionCase{"SORVEL_CAL 1.00", 9, "Sorvel Calibrator", 100, 0x10026, 0},
                    VersionCase{"ZQ3 1.00", 11, "Zq3", 100, 0x5E3FFF7, 36864},
                    VersionCase{"FDR 1.00", 12, "Fendra", 100, 0x7C3F6F7, 36864},
                    VersionCase{"QV 1.00", 5, "Vastrel", 100, 0x1005, 0},
                    VersionCase{"XYZ 1.00", 0, "Unknown", 100, 0x1005, 0}));

// With the flag false and firmware that refuses "get -ver", VerCommand falls back to the show
// page. That page fills the name, version text, measurement interval and reset count.
TEST_F(IdentificationTest, OldFirmwareRefusingTwiceIsReadWithShow) {
  Open(sim::OldLoggerConfig("1.12", "TUV1"));
  EXPECT_EQ(VerCommand(context, false), 1);
  EXPECT_EQ(context.info.deviceType, kDeviceTuvim);
  EXPECT_EQ(context.info.newFirmware, 0);
  EXPECT_EQ(context.info.capabilities, 0x331Cu);
  EXPECT_EQ(context.info.capacity, 3384u);
  EXPECT_STREQ(context.info.deviceName, "TUV1");
  EXPECT_STREQ(context.info.versionText, "1.12");
  EXPECT_EQ(context.info.firmwareVersion, 112);
  EXPECT_EQ(context.info.measurementInterval, 60);
  EXPECT_EQ(context.resetCount, 3u);
  // Two refused attempts of three transactions each, then the show page once.
  EXPECT_EQ(line.Count("get -ver\r"), 6);
  EXPECT_EQ(line.Received().back(), "show\r");
  EXPECT_TRUE(line.Logged("VerCommand found Tuvim with old firmware"));
  EXPECT_TRUE(line.Logged("ParseShowCommand found TUV1:1.12:0:60:3"));
}

// Passing true, the first call sends no show even though the firmware is old. The second call goes
// to show without any "get -ver", since that count stays at six.
TEST_F(IdentificationTest, OldFirmwareWithoutShowIsNotAskedShow) {
  Open(sim::OldLoggerConfig());
  EXPECT_EQ(VerCommand(context, true), 1);
  EXPECT_EQ(context.info.deviceType, kDeviceTuvim);
  EXPECT_EQ(line.Count("show\r"), 0);
  // Known as old firmware, the next identification goes straight to "show\r".
  EXPECT_EQ(VerCommand(context, true), 1);
  EXPECT_EQ(line.Count("show\r"), 1);
  EXPECT_EQ(line.Count("get -ver\r"), 6);
}

// Three bare prompts in a row end the call with -30 after exactly three questions, and the version
// text is left empty.
TEST_F(IdentificationTest, ThreeShortRepliesAreNotUnderstood) {
  Open(sim::PravikConfig());
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kBarePrompt); });
  EXPECT_EQ(VerCommand(context, true), -30);
  EXPECT_EQ(line.Count("get -ver\r"), 3);
  EXPECT_EQ(context.info.versionText[0], '\0');
  EXPECT_TRUE(line.Logged("VerCommand failed with error -30"));
}

TEST_F(IdentificationTest, ShortRepliesRestartTheAttemptCount) {
  Open(sim::PravikConfig());
  // Two short replies, five undecipherable ones, then the answer: only because each
  // short reply starts the count again is the eighth question still asked.
  line.With([](SimCommDevice& d) {
    d.Inject(CommFault::kBarePrompt, "", 2);
    d.InjectReply("\rhello\r>", "", 5);
  });
  EXPECT_EQ(VerCommand(context, true), 1);
  // Worked count: 2 short replies, 5 undecipherable ones and the final answered question make 8.
  EXPECT_EQ(line.Count("get -ver\r"), 8);
}

// A loader reply ends the call at the first question with -80, with no retry.
TEST_F(IdentificationTest, LoaderPlusAnswerStopsAtOnce) {
  Open(sim::PravikConfig());
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kLoaderActive); });
  EXPECT_EQ(VerCommand(context, true), -80);
  EXPECT_EQ(line.Count("get -ver\r"), 1);
  EXPECT_TRUE(line.Logged("VerCommand failed with error -80"));
}

// Undecipherable replies are asked about longer than bare prompts, six questions against three,
// and the reply is quoted in the log as received, carriage returns included.
TEST_F(IdentificationTest, UndecipherableRepliesAreLoggedAndEndUnrecognised) {
  Open(sim::PravikConfig());
  line.With([](SimCommDevice& d) { d.InjectReply("\rhello\r>"); });
  EXPECT_EQ(VerCommand(context, true), -30);
  EXPECT_EQ(line.Count("get -ver\r"), 6);  // tries + 3
  EXPECT_TRUE(line.Logged("VerCommand couldn't decipher \"\rhello\r>\""));
}

// A version number beyond any firmware is not understood, whichever page says it.
TEST_F(IdentificationTest, OutOfRangeVersionIsNotUnderstood) {
  Open(sim::OtherDeviceConfig("QK 99999999.1"));
  EXPECT_EQ(VerCommand(context, true), -30);
  // The refused version leaves firmwareVersion at 0 through VerCommand, but ParseShowCommand sets
  // it to -1.
  EXPECT_EQ(context.info.firmwareVersion, 0);
  EXPECT_EQ(context.info.newFirmware, 0);

  line.With([](SimCommDevice& d) {
    d.InjectReply("\rID: TUV1\rVersion: 99999999.1\rWake: 5\rResets: 1\r>", "show\r");
  });
  // ParseShowCommand is called directly here, so the device type an identification would have set
  // is written by hand.
  context.info.deviceType = kDeviceTuvim;
  EXPECT_EQ(ParseShowCommand(context), -30);
  EXPECT_EQ(context.info.firmwareVersion, -1);
}

// A '+' inside the line gives the ordinary -30 rather than the -80 of the loader case, and it does
// not mark new firmware.
TEST_F(IdentificationTest, PlusNotAtTheStartNeverPassesForAnIdentification) {
  Open(sim::PravikConfig());
  line.With([](SimCommDevice& d) { d.InjectReply("\rx+y\r>"); });
  EXPECT_EQ(VerCommand(context, true), -30);
  EXPECT_EQ(context.info.newFirmware, 0);
}

// After a new-firmware identification the show page is refused with -11 before anything is sent.
TEST_F(IdentificationTest, ShowOnNewFirmwareIsRefused) {
  Open(sim::PravikConfig());
  ASSERT_EQ(VerCommand(context, true), 1);
  EXPECT_EQ(ParseShowCommand(context), -11);
  EXPECT_EQ(line.Count("show\r"), 0);
  EXPECT_TRUE(line.Logged("ParseShowCommand doesn't work with devices running \"new\" firmware."));
}

// A 1.05 logger is refused with -13 by ParseShowCommand.
TEST_F(IdentificationTest, ShowBelowVersionOneTenIsUnsupported) {
  Open(sim::OldLoggerConfig("1.05"));
  context.info.deviceType = kDeviceTuvim;
  EXPECT_EQ(ParseShowCommand(context), -13);
}

// ID and Wake are readable on this page, and ParseShowReply alone gives wake 5 for it. Yet the
// field errors make ParseShowCommand reset the name, version text, firmware version and interval
// instead of keeping the good ones.
TEST_F(IdentificationTest, ShowPageWithBadFieldsIsForgotten) {
  Open(sim::OldLoggerConfig());
  line.With([](SimCommDevice& d) {
    d.InjectReply("\rID: TUV1\rVersion: abc\rWake: 5\rResets: x\r>", "show\r");
  });
  context.info.deviceType = kDeviceTuvim;
  EXPECT_EQ(ParseShowCommand(context), -30);
  EXPECT_STREQ(context.info.deviceName, "");
  EXPECT_STREQ(context.info.versionText, "");
  EXPECT_EQ(context.info.firmwareVersion, -1);
  EXPECT_EQ(context.info.measurementInterval, -1);
  EXPECT_TRUE(line.Logged("ParseShowCommand failed with errors"));
  EXPECT_TRUE(line.Logged(" and 18 ("));  // version (2) and resets (16)
}

}  // namespace
}  // namespace kivo
