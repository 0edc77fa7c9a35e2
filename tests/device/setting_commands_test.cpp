/*
 * Checks each setting command against a simulated logger: a test connects a logger configuration,
 * runs a command in the read or write direction, and then checks the return code, the value left
 * in the caller's storage, the exact command lines the logger received, and the lines written to
 * the traffic log. Parameterized suites share one read, write and read-back body for text and
 * number settings, and table-driven suites cover refusals, trait decoding and calibration replies.
 * The line object lets a test inject replies or faults while the simulation holds still, and
 * clears its record of received commands between phases so that each phase is checked on its own
 * traffic. Cellular settings only work after the trait has been read into the context.
 */
#include "device/setting_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "device/device_identification.h"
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

// Short aliases for the direction argument; every command below takes one of the two as its last
// parameter.
constexpr int kRead = kSettingsRead;
constexpr int kWrite = kSettingsWrite;

// ---- text settings: read, then write and read back, on a cellular Tuvar 2.02 ----

struct TextCase {
  const char* label;
  // Command under test; it reads into or writes from the character buffer, and the int is the
  // direction.
  int (*member)(KivoSerial&, char*, int);
  // The exact line, carriage return included, that a read must send and nothing more.
  const char* getCommand;
  const char* stored;  // what the simulated logger holds
  // Log line expected after the read; it quotes the stored value.
  const char* foundLine;
  // Value written in the second phase and expected back from the third; it differs from `stored`,
  // so the read-back shows the write took effect.
  const char* written;
  const char* setCommand;
  const char* setLine;
};

class TextSettings : public LoggerTest, public testing::WithParamInterface<TextCase> {};

// Three phases on one connection: read the stored value, write a new one, then read again, so the
// simulated logger must keep what was written.
TEST_P(TextSettings, ReadWriteAndReadBack) {
  const TextCase& c = GetParam();
  Connect(sim::CellularTuvarConfig("2.02"));
  ASSERT_EQ(TraitCommand(context, &context.info.trait, kRead), 1);  // the cellular gate
  line->ClearReceived();

  // 80 bytes holds the longest case, the 32-character auth key, with room for the terminator.
  char value[80] = {};
  EXPECT_EQ(c.member(context, value, kRead), 1);
  EXPECT_STREQ(value, c.stored);
  EXPECT_EQ(line->Received(), Lines{c.getCommand});
  EXPECT_TRUE(line->Logged(c.foundLine)) << c.foundLine;

  // Clears the read's traffic so that `Received` holds only the set command.
  line->ClearReceived();
  std::snprintf(value, sizeof value, "%s", c.written);
  EXPECT_EQ(c.member(context, value, kWrite), 1);
  EXPECT_EQ(line->Received(), Lines{c.setCommand});
  EXPECT_TRUE(line->Logged(c.setLine)) << c.setLine;

  // Zeroes the buffer so the last check cannot pass on the text copied in before the write.
  std::memset(value, 0, sizeof value);
  EXPECT_EQ(c.member(context, value, kRead), 1);
  EXPECT_STREQ(value, c.written);
}

// Each case is named after its label; text with a space, as in the site case, is sent unquoted
// after the option.
INSTANTIATE_TEST_SUITE_P(
    Members, TextSettings,
    testing::Values(
        TextCase{"Name", NameCommand, "get -i\r", "CELL1",
                 "NameCommand found device named \"CELL1\"", "RIVER_2", "set -i RIVER_2\r",
                 "NameCommand set device name to \"RIVER_2\""},
        TextCase{"DeviceId", DeviceIDCommand, "get -devid\r", "D0001",
                 "DeviceIDCommand found DeviceID \"D0001\"", "X77", "set -devid X77\r",
                 "DeviceIDCommand set DeviceID to \"X77\""},
        TextCase{"Site", SiteCommand, "get -site\r", "Lake Ridge",
                 "SiteCommand found site name \"Lake Ridge\"", "North Weir 4",
                 "set -site North Weir 4\r", "SiteCommand set site to \"North Weir 4\""},
        TextCase{"SerialNumber", SNCommand, "get -sn\r", "SN12345",
                 "SNCommand found device serial number \"SN12345\"", "SN999", "set -sn SN999\r",
                 "SNCommand set device serial number to \"SN999\""},
        TextCase{"Build", KivoBuildCommand, "get -build\r", "B1234",
                 "KivoBuildCommand found KivoBuild info \"B1234\"", "B2000", "set -build B2000\r",
                 "KivoBuildCommand set KivoBuild number to \"B2000\""},
        TextCase{"Apn", APNCommand, "get -apn\r", "internet.example",
                 "APNCommand found APN \"internet.example\"", "m2m.net", "set -apn m2m.net\r",
                 "APNCommand set APN to \"m2m.net\""},
        TextCase{"ApnUser", APNUserCommand, "get -user\r", "kivo",
                 "APNUserCommand found APN user name \"kivo\"", "field", "set -user field\r",
                 "APNUserCommand set APN user name to \"field\""},
        TextCase{"ApnPassword", APNPasswdCommand, "get -passwd\r", "s3cret",
                 "APNPasswdCommand found APN password \"s3cret\"", "pw2", "set -passwd pw2\r",
                 "APNPasswdCommand set APN password to \"pw2\""},
        TextCase{"AuthKey", AuthKeyCommand, "get -authkey\r", "0123456789abcdef0123456789ABCDEF",
                 "AuthKeyCommand found authkey \"0123456789abcdef0123456789ABCDEF\"",
                 "ffffffffffffffffffffffffffffff00",
                 "set -authkey ffffffffffffffffffffffffffffff00\r",
                 "AuthKeyCommand set authkey to \"ffffffffffffffffffffffffffffff00\""},
        TextCase{"Host", HostCommand, "get -host\r", "data.example.net",
                 "HostCommand found the remote host name \"data.example.net\"", "10.0.0.7",
                 "set -host 10.0.0.7\r", "HostCommand set remote host name to \"10.0.0.7\""}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.label; });

// ---- number settings ----

struct NumberCase {
  const char* label;
  // Same shape as the text cases, but the command reads or writes through an int32_t pointer.
  int (*member)(KivoSerial&, int32_t*, int);
  const char* getCommand;
  int32_t stored;
  const char* foundLine;
  int32_t written;
  const char* setCommand;
  const char* setLine;
};

class NumberSettings : public LoggerTest, public testing::WithParamInterface<NumberCase> {};

// Same three-phase body as the text settings, also after the trait read that the cellular port
// setting needs.
TEST_P(NumberSettings, ReadWriteAndReadBack) {
  const NumberCase& c = GetParam();
  Connect(sim::CellularTuvarConfig("2.02"));
  ASSERT_EQ(TraitCommand(context, &context.info.trait, kRead), 1);
  line->ClearReceived();

  // -99 is a sentinel that no case stores, so a read that leaves the value untouched fails the
  // check.
  int32_t value = -99;
  EXPECT_EQ(c.member(context, &value, kRead), 1);
  EXPECT_EQ(value, c.stored);
  EXPECT_EQ(line->Received(), Lines{c.getCommand});
  EXPECT_TRUE(line->Logged(c.foundLine)) << c.foundLine;

  line->ClearReceived();
  value = c.written;
  EXPECT_EQ(c.member(context, &value, kWrite), 1);
  EXPECT_EQ(line->Received(), Lines{c.setCommand});
  EXPECT_TRUE(line->Logged(c.setLine)) << c.setLine;

  value = -99;
  EXPECT_EQ(c.member(context, &value, kRead), 1);
  EXPECT_EQ(value, c.written);
}

// Negative values (time zone -20, data -5) are sent with their sign, as in "set -tz -20".
INSTANTIATE_TEST_SUITE_P(
    Members, NumberSettings,
    testing::Values(NumberCase{"Report", ReportCommand, "get -report\r", 1,
                               "ReportCommand found device report mode 1", 3, "set -report 3\r",
                               "ReportCommand set report mode to 3"},
                    NumberCase{"TimeZone", TimeZoneCommand, "get -tz\r", 4,
                               "TimeZoneCommand found device time zone 4", -20, "set -tz -20\r",
                               "TimeZoneCommand set time zone to -20"},
                    NumberCase{"Wake", WakeCommand, "get -w\r", 60,
                               "WakeCommand found device measurement interval 60", 900,
                               "set -w 900\r",
                               "WakeCommand set device measurement interval to 900"},
                    NumberCase{"Padc", PADCCommand, "get -padc\r", 10,
                               "PADCCommand found device PADC 10 Hz", 50, "set -padc 50\r",
                               "PADCCommand set device PADC 50 Hz"},
                    NumberCase{"Rmode", RmodeCommand, "get -r\r", 2, "RmodeCommand found rmode 2",
                               4, "set -r 4\r", "RmodeCommand set rmode to 4"},
                    NumberCase{"Data", DataParameterCommand, "get -data\r", 7,
                               "DataParameterCommand found data parameter 7", -5, "set -data -5\r",
                               "DataParameterCommand set data parameter to -5"},
                    NumberCase{"IpPort", IPPortCommand, "get -ipport\r", 5000,
                               "IPPortCommand found device ipport 5000", 8080, "set -ipport 8080\r",
                               "IPPortCommand set ipport to 8080"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return info.param.label; });

// ---- capabilities: a member the device cannot serve sends nothing ----

struct MissingCase {
  const char* label;
  // Builds the logger configuration the command is refused on.
  sim::LoggerConfig (*config)();
  // Runs the command on fields of the context's own DeviceInfo and may first change that info to
  // set up the refusal.
  int (*run)(KivoSerial&, DeviceInfo&, int);
  int direction;
  // Expected return code: -1 for a missing capability, -11 for a value out of range, -12 for the
  // trait write; the log must show the same number.
  int expected;
};

class MissingCapability : public LoggerTest, public testing::WithParamInterface<MissingCase> {};

// A refused command must return before any traffic, so the received list stays empty, and it still
// logs "failed with error N".
TEST_P(MissingCapability, RefusesWithoutSending) {
  const MissingCase& c = GetParam();
  Connect(c.config());
  DeviceInfo& info = context.info;
  EXPECT_EQ(c.run(context, info, c.direction), c.expected);
  EXPECT_TRUE(line->Received().empty());
  EXPECT_TRUE(line->Logged("failed with error " + std::to_string(c.expected)));
}

// Firmware 1.04 lacks the capabilities that these cases tie to bits 16, 17 and 24.
sim::LoggerConfig OldTuvar() {
  return sim::TuvarConfig("1.04");
}
// Version 2.00 passes the bit 24 checks but lacks bit 26, which latitude needs.
sim::LoggerConfig Tuvar200() {
  return sim::TuvarConfig("2.00");
}
sim::LoggerConfig Zq3() {
  return sim::Zq3Config();
}
// A current Tuvar; its cases fail on the values or on an unread trait, not on the firmware.
sim::LoggerConfig PlainTuvar() {
  return sim::TuvarConfig("2.02");
}

INSTANTIATE_TEST_SUITE_P(
    Members, MissingCapability,
    testing::Values(
        MissingCase{
            "DeviceIdNeedsBit24", OldTuvar,
            [](KivoSerial& c, DeviceInfo& i, int d) { return DeviceIDCommand(c, i.deviceId, d); },
            kRead, -1},
        MissingCase{
            "SiteWriteNeedsBit24", OldTuvar,
            [](KivoSerial& c, DeviceInfo& i, int d) { return SiteCommand(c, i.siteName, d); },
            kWrite, -1},
        MissingCase{
            "LatitudeNeedsBit26", Tuvar200,
            [](KivoSerial& c, DeviceInfo& i, int d) { return LatitudeCommand(c, &i.latitude, d); },
            kRead, -1},
        MissingCase{"BuildNeedsBit18", Zq3,
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // A Zq3 has no build number setting (bit 18), so the read is refused.
                      return KivoBuildCommand(c, i.buildNumber, d);
                    },
                    kRead, -1},
        MissingCase{"CalibrationNeedsBit16", OldTuvar,
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // Key 1 selects the -adc30 pair; bit 16 is missing on 1.04.
                      return ADCcalCommand(c, 1, i.adc30First, i.adc30Second, d);
                    },
                    kRead, -1},
        MissingCase{"DataNeedsBit17", OldTuvar,
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // Write direction: the data parameter needs bit 17.
                      return DataParameterCommand(c, &i.dataParameter, d);
                    },
                    kWrite, -1},
        MissingCase{"ApnNeedsTheTraitRead", PlainTuvar,
                    [](KivoSerial& c, DeviceInfo& i, int d) { return APNCommand(c, i.apn, d); },
                    kRead, -1},
        MissingCase{"IpPortNeedsACellularModem", PlainTuvar,
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // Leaves out the cellular bit while keeping the read mark, so the trait
                      // counts as read and the modem check itself does the refusing.
                      i.trait = kTraitRead | kTraitRadio;  // read: a radio, no modem
                      return IPPortCommand(c, &i.ipPort, d);
                    },
                    kRead, -1},
        MissingCase{
            "TraitWriteNeedsBit24", OldTuvar,
            [](KivoSerial& c, DeviceInfo& i, int d) { return TraitCommand(c, &i.trait, d); },
            kWrite, -12},
        MissingCase{"NegativeIntervalIsRefused", PlainTuvar,
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // A negative measurement interval is refused as out of range (-11) before
                      // sending.
                      i.measurementInterval = -5;
                      return WakeCommand(c, &i.measurementInterval, d);
                    },
                    kWrite, -11},
        MissingCase{"NegativePadcIsRefused", PlainTuvar,
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // A negative PADC rate is refused the same way.
                      i.padcRate = -1;
                      return PADCCommand(c, &i.padcRate, d);
                    },
                    kWrite, -11},
        MissingCase{"AuthKeyMustBe32HexDigits", [] { return sim::CellularTuvarConfig(); },
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // Marks the trait as read with a modem, so the only reason left to refuse is
                      // the key's text.
                      i.trait = kTraitRead | kTraitRadio | kTraitCellular;
                      // 32 characters, but the last is G, which is not a hex digit, so the format
                      // check gives -11.
                      std::snprintf(i.authKey, sizeof i.authKey,
                                    "0123456789abcdef0123456789ABCDEG");
                      return AuthKeyCommand(c, i.authKey, d);
                    },
                    kWrite, -11},
        MissingCase{"CalibrationKeyOneOrTwo", PlainTuvar,
                    [](KivoSerial& c, DeviceInfo& i, int d) {
                      // Only keys 1 and 2 are accepted; 3 is out of range even for a read.
                      return ADCcalCommand(c, 3, i.adc30First, i.adc30Second, d);
                    },
                    kRead, -11}),
    [](const testing::TestParamInfo<MissingCase>& info) { return info.param.label; });

// Firmware 1.04 can report ports but not depths, so each command follows its own capability.
TEST_F(LoggerTest, PortsAndDepthsWithoutCapabilityAreFilled) {
  Connect(sim::TuvarConfig("1.04"));  // ports, no depths
  uint8_t depths[5] = {1, 2, 3, 4, 5};
  // Without the depth capability the read returns -1 and fills every depth with 255 instead of
  // leaving the old values.
  EXPECT_EQ(DepthCommand(context, depths, kRead), -1);
  EXPECT_EQ(std::vector<int>(depths, depths + 5), (std::vector<int>{255, 255, 255, 255, 255}));
  uint8_t ports[5] = {};
  // The port read succeeds, and the simulated logger answers with 1 2 3 0 0.
  EXPECT_EQ(PortsCommand(context, ports, kRead), 1);
  EXPECT_EQ(std::vector<int>(ports, ports + 5), (std::vector<int>{1, 2, 3, 0, 0}));
  EXPECT_EQ(line->Received(), Lines{"get -ports\r"});
  EXPECT_TRUE(line->Logged("PortsCommand: ports are 1 2 3 0 0"));
}

// A Pelorin has no ports capability at all.
TEST_F(LoggerTest, PortsWithoutCapabilityReadAsZero) {
  Connect(sim::PelorinConfig());
  uint8_t ports[5] = {9, 9, 9, 9, 9};
  // Here a refused read fills the array with 0 rather than 255, and nothing is sent.
  EXPECT_EQ(PortsCommand(context, ports, kRead), -1);
  EXPECT_EQ(std::vector<int>(ports, ports + 5), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(line->Received().empty());
}

// ---- the five-value settings ----

TEST_F(LoggerTest, DepthsAreWrittenAsFiveNumbersAndCappedAt255) {
  // The depth write sends all five numbers in one set command, in array order.
  Connect(sim::TuvarConfig("2.02"));
  uint8_t depths[5] = {0, 5, 100, 200, 255};
  EXPECT_EQ(DepthCommand(context, depths, kWrite), 1);
  EXPECT_EQ(line->Received(), Lines{"set -depth 0 5 100 200 255\r"});
  EXPECT_TRUE(line->Logged("DepthCommand set depths to 0 5 100 200 255"));

  // The next reply to "get -depth" carries 300 as the first depth, outside the byte range.
  line->With(
      [](SimLogger& l, SimRadioLink&) { l.InjectReply("\r300 1 2 3 4\r>", "get -depth\r", 1); });
  EXPECT_EQ(DepthCommand(context, depths, kRead), 1);
  // 300 is capped to 255 instead of wrapping to 44 in a uint8_t.
  EXPECT_EQ(depths[0], 255);
  EXPECT_TRUE(line->Logged("DepthCommand: depths are 255 1 2 3 4"));
}

// Both five-value reads need all five numbers; a short reply returns -30 and logs how many were
// found.
TEST_F(LoggerTest, FewerThanFiveValuesAreNotUnderstood) {
  Connect(sim::TuvarConfig("2.02"));
  line->With([](SimLogger& l, SimRadioLink&) {
    // Three numbers for the depths.
    l.InjectReply("\r1 2 3\r>", "get -depth\r", 1);
    // Two numbers for the ports.
    l.InjectReply("\r4 4\r>", "get -ports\r", 1);
  });
  uint8_t values[5] = {7, 7, 7, 7, 7};
  // Three of five found: -30, and the array keeps its 7s.
  EXPECT_EQ(DepthCommand(context, values, kRead), -30);
  EXPECT_TRUE(line->Logged("DepthCommand only found 3 of 5 port depths"));
  EXPECT_EQ(PortsCommand(context, values, kRead), -30);
  EXPECT_TRUE(line->Logged("PortsCommand only found 2 of 5 ports"));
  EXPECT_EQ(values[0], 7);  // nothing stored from a short answer
}

// ---- latitude, longitude and time zone ----

TEST_F(LoggerTest, LatitudeZeroIsWrittenAsNotSetAndThenReadsEmpty) {
  // A latitude of 0 counts as not set: the write sends an empty value, and a later read finds
  // nothing to parse.
  Connect(sim::TuvarConfig("2.02"));
  double latitude = 0;
  EXPECT_EQ(LatitudeCommand(context, &latitude, kWrite), 1);
  // The command ends right after the option, with no number before the carriage return.
  EXPECT_EQ(line->Received(), Lines{"set -lat \r"});
  EXPECT_TRUE(line->Logged("LatitudeCommand set latitude to +0.00000"));
  // The empty stored value reads back as -31, the code for no usable latitude.
  EXPECT_EQ(LatitudeCommand(context, &latitude, kRead), -31);

  double longitude = -122.419416;
  // Longitudes are sent with five decimals: -122.419416 rounds to -122.41942.
  EXPECT_EQ(LongitudeCommand(context, &longitude, kWrite), 1);
  EXPECT_EQ(line->Received().back(), "set -long -122.41942\r");
  longitude = 0;
  // The read returns the rounded value, not the one first written.
  EXPECT_EQ(LongitudeCommand(context, &longitude, kRead), 1);
  EXPECT_DOUBLE_EQ(longitude, -122.41942);
  EXPECT_TRUE(line->Logged("LongitudeCommand found device longitude -122.41942"));
}

// Text that is not a number gets the same -31 as an empty reply, and the caller's value stays 5.
TEST_F(LoggerTest, AnUnreadableLatitudeIsAnEmptyReply) {
  Connect(sim::TuvarConfig("2.02"));
  line->With([](SimLogger& l, SimRadioLink&) { l.InjectReply("\rnorth\r>", "get -lat\r"); });
  double latitude = 5;
  EXPECT_EQ(LatitudeCommand(context, &latitude, kRead), -31);
  EXPECT_EQ(latitude, 5);
  EXPECT_TRUE(line->Logged("LatitudeCommand could not find device latitude"));
  EXPECT_TRUE(line->Logged("LatitudeCommand failed with error -31"));
}

// Runs with the process's time zone set to `zone` (POSIX TZ form).
class ScopedZone {
 public:
  // Remembers any TZ already set, sets the new zone, and calls tzset so the C time functions use
  // it at once.
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Puts the saved zone back, or unsets TZ if none was saved, then calls tzset again so later
  // tests run in the original zone.
  ~ScopedZone() {
    if (saved_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved_.c_str(), 1);
    }
    tzset();
  }

 private:
  // Value of TZ before construction, empty when it was unset.
  std::string saved_;
};

// A write of time zone -2 is a request to use this computer's zone: the command replaces -2 with
// the local offset in quarter hours and sends that.
TEST_F(LoggerTest, TimeZoneMinusTwoSendsThisComputersZone) {
  Connect(sim::TuvarConfig("2.02"));
  struct Zone {
    const char* tz;
    int32_t quarters;
  } zones[] = {{"UTC-1", 4}, {"XST+5:30", -22}};  // UTC+01:00, UTC-05:30, no daylight saving
  for (const Zone& zone : zones) {
    // Each zone gets its own scope, so the first zone is restored before the second is set.
    ScopedZone scoped(zone.tz);
    line->ClearReceived();
    int32_t timeZone = -2;
    EXPECT_EQ(TimeZoneCommand(context, &timeZone, kWrite), 1);
    // The caller's variable is overwritten with the offset actually sent.
    EXPECT_EQ(timeZone, zone.quarters);
    EXPECT_EQ(line->Received(), Lines{"set -tz " + std::to_string(zone.quarters) + "\r"});
  }
}

// ---- the trait ----

struct TraitCase {
  const char* label;
  sim::LoggerConfig (*config)();
  // Expected trait word after the read: 0x4000 is the read mark, bit 0 the radio and bit 3 the
  // modem.
  uint32_t trait;
  // Return of the trait read; 0 when a trait is read from a device without a radio.
  int result;
  Lines sent;
  // Expected TraitHasRadio result: 1 or 0 here, and -1 for an unread trait in
  // UnreadTraitIsUnknown.
  int hasRadio;
  int hasCellular;
};

class TraitReads : public LoggerTest, public testing::WithParamInterface<TraitCase> {};

// Checks the returned code, the decoded word kept in the context, the commands the read needed,
// and both derived tests.
TEST_P(TraitReads, GiveTheTraitWord) {
  const TraitCase& c = GetParam();
  Connect(c.config());
  EXPECT_EQ(TraitCommand(context, &context.info.trait, kRead), c.result);
  EXPECT_EQ(context.info.trait, c.trait);
  EXPECT_EQ(line->Received(), c.sent);
  // The derived tests use the word just stored in the context, so they depend on the read before
  // them.
  EXPECT_EQ(TraitHasRadio(context.info), c.hasRadio);
  EXPECT_EQ(TraitHasCellular(context.info), c.hasCellular);
}

// The word always carries 0x4000 after a read, even when no other bit is set.
INSTANTIATE_TEST_SUITE_P(
    Devices, TraitReads,
    testing::Values(
        // The device keeps the complement: 246 is a radio (bit 0) and a modem (bit 3).
        TraitCase{"StoredComplement",
                  [] { return sim::CellularTuvarConfig("2.02"); },
                  0x4009,
                  1,
                  {"get -trait\r"},
                  1,
                  1},
        TraitCase{
            "PelorinIsAskedNothing", [] { return sim::PelorinConfig(); }, 0x4001, 1, {}, 1, 0},
        // Without "get -trait\r" the radio module's version tells.
        TraitCase{"EmulatedFromTheRadioVersion",
                  [] { return sim::TuvarConfig("1.04"); },
                  0x4001,
                  1,
                  {"get -rver\r"},
                  1,
                  0},
        TraitCase{"EmulatedWithoutARadio",
                  [] {
                    // Starts from the 1.04 firmware, which has no "get -trait", then removes its
                    // radio module.
                    sim::LoggerConfig config = sim::TuvarConfig("1.04");
                    // With no radio the "get -rver" question gets no version to decode, which
                    // leaves only the read mark.
                    config.radio.reset();
                    return config;
                  },
                  0x4000,
                  0,
                  {"get -rver\r"},
                  0,
                  0},
        // A Zq3 has the modem bit but is no Tuvar.
        TraitCase{"ModemBitOnlyCountsOnATuvar",
                  [] {
                    // The stored value 255 - 8 complements to 8, the modem bit alone.
                    sim::LoggerConfig config = sim::Zq3Config();
                    config.storedTrait = 255 - 8;
                    // Decodes to 0x4008, yet both derived tests give 0: no radio bit, and the
                    // modem only counts on a Tuvar.
                    return config;
                  },
                  0x4008,
                  1,
                  {"get -trait\r"},
                  0,
                  0}),
    [](const testing::TestParamInfo<TraitCase>& info) { return info.param.label; });

// The written word is complemented into one byte: the low bits 9 (radio plus modem) give 255 - 9 =
// 246, while the log shows the full word 16393, which is 0x4009.
TEST_F(LoggerTest, TraitIsWrittenAsItsComplement) {
  Connect(sim::TuvarConfig("2.02"));
  uint32_t trait = kTraitRead | kTraitRadio | kTraitCellular;
  EXPECT_EQ(TraitCommand(context, &trait, kWrite), 1);
  EXPECT_EQ(line->Received(), Lines{"set -trait 246\r"});
  EXPECT_TRUE(line->Logged("TraitCommand set trait to 16393"));
  // Reads the simulated logger's stored byte while the line is held, showing the complement was
  // kept.
  EXPECT_EQ(line->With([](SimLogger& l, SimRadioLink&) { return l.Config().storedTrait; }), 246);
}

// Without the read mark the trait bits are not trusted: both tests return -1 even with the radio
// and modem bits set.
TEST(TraitWord, UnreadTraitIsUnknown) {
  DeviceInfo info;
  info.deviceType = 3;
  info.trait = kTraitRadio | kTraitCellular;  // bits without the read mark
  EXPECT_EQ(TraitHasRadio(info), -1);
  EXPECT_EQ(TraitHasCellular(info), -1);
}

// ---- special rules of single members ----

TEST_F(LoggerTest, NameWriteIsCheckedBeforeSending) {
  // Names are checked before sending, so neither refusal puts anything on the line.
  Connect(sim::TuvarConfig("2.02"));
  char name[16] = "set";
  // "set" is refused with -52.
  EXPECT_EQ(NameCommand(context, name, kWrite), -52);
  std::snprintf(name, sizeof name, "a b");
  // A space makes the name illegal, error -50, and the log quotes the name.
  EXPECT_EQ(NameCommand(context, name, kWrite), -50);
  EXPECT_TRUE(line->Received().empty());
  EXPECT_TRUE(line->Logged("NameCommand: \"a b\" is an illegal device name (error -50)"));
}

// Unlike the serial number, an empty answer to the name read is not retried: it ends the read with
// -36.
TEST_F(LoggerTest, NameReadWithAnEmptyAnswerStopsTheEngine) {
  Connect(sim::TuvarConfig("2.02"));
  // The first answer to "get -i" is empty.
  line->With([](SimLogger& l, SimRadioLink&) { l.Inject(CommFault::kEmptyAnswer, "get -i\r"); });
  char name[16] = {};
  EXPECT_EQ(NameCommand(context, name, kRead), -36);
}

// The serial number read asks again after each empty answer.
TEST_F(LoggerTest, SerialNumberIsAskedAgainUntilOneArrives) {
  Connect(sim::TuvarConfig("2.02"));
  line->With(
      [](SimLogger& l, SimRadioLink&) { l.Inject(CommFault::kEmptyAnswer, "get -sn\r", 2); });
  char sn[16] = {};
  EXPECT_EQ(SNCommand(context, sn, kRead), 1);
  EXPECT_STREQ(sn, "SN12345");
  // Two empty answers plus the one that carried the serial number give three questions.
  EXPECT_EQ(line->Count("get -sn\r"), 2 + 1);
}

// Two kinds of failed write: the logger refuses a value, and a reply arrives without the OK the
// command waits for.
TEST_F(LoggerTest, ARefusedWriteAndAnAnswerWithoutOk) {
  Connect(sim::TuvarConfig("2.02"));
  char site[32] = "A site name far too long for it";  // the logger keeps 25 characters
  // The logger refuses the 31-character site, and after the retries the command gives -34.
  EXPECT_EQ(SiteCommand(context, site, kWrite), -34);
  EXPECT_EQ(line->Count("set -site A site name far too long for it\r"), 3);  // tries
  // The report write gets "done" back instead of OK, which counts as not understood, -30.
  line->With([](SimLogger& l, SimRadioLink&) { l.InjectReply("\rdone\r>", "set -report 2\r"); });
  int32_t report = 2;
  EXPECT_EQ(ReportCommand(context, &report, kWrite), -30);
  EXPECT_TRUE(line->Logged("ReportCommand failed with error -30"));
}

// A logger that knows the key only under "teakey" still gives the auth key.
TEST_F(LoggerTest, AuthKeyFallsBackToTeakey) {
  sim::LoggerConfig config = sim::CellularTuvarConfig("2.02");
  config.authKeyIsTeakey = true;
  Connect(config);
  // Sets the read mark and the modem bit directly, in place of a trait read.
  context.info.trait = kTraitRead | kTraitCellular;
  char key[40] = {};
  EXPECT_EQ(AuthKeyCommand(context, key, kRead), 1);
  EXPECT_STREQ(key, "0123456789abcdef0123456789ABCDEF");
  // "get -authkey" is asked three times before the command switches to "get -teakey".
  EXPECT_EQ(line->Count("get -authkey\r"), 3);
  EXPECT_EQ(line->Received().back(), "get -teakey\r");
  // The log marks that the key came from the teakey question.
  EXPECT_TRUE(line->Logged("AuthKeyCommand found authkey (as teakey) \"0123456789abcdef"));
}

// A Zq3's radio mode is fixed at 16 and is never sent or asked: any other value written is
// refused, 16 is accepted, and a read gives 16 without traffic.
TEST_F(LoggerTest, Zq3RadioModeIsAlwaysSixteen) {
  Connect(sim::Zq3Config());
  int32_t mode = 3;
  EXPECT_EQ(RmodeCommand(context, &mode, kWrite), -11);  // it cannot be another mode
  EXPECT_TRUE(line->Logged("RmodeCommand cannot set mode 3: a Zq3 is always mode 16"));
  mode = 16;
  EXPECT_EQ(RmodeCommand(context, &mode, kWrite), 1);
  mode = 3;
  EXPECT_EQ(RmodeCommand(context, &mode, kRead), 1);
  // The read overwrites the 3 in the variable with the fixed 16.
  EXPECT_EQ(mode, 16);
  EXPECT_TRUE(line->Received().empty());
  EXPECT_TRUE(line->Logged("RmodeCommand found an Zq3 that is always mode 16"));
}

// An old-firmware Tuvim answers its writes with the bare prompt and has its own
// PADC commands from version 1.65 on.
TEST_F(LoggerTest, OldTuvimWritesAreAcceptedWithItsPrompt) {
  // Version 1.70 is at or above 1.65, so the Tuvim's own PADC commands apply.
  Connect(sim::OldTuvimConfig("1.70"));
  ASSERT_EQ(ParseShowCommand(context), 1);  // the version decides on PADC
  // Drops the show command's traffic so that only the setting commands are compared.
  line->ClearReceived();
  char name[16] = "TUV9";
  int32_t interval = 30;
  int32_t rate = 25;
  int32_t mode = 1;
  EXPECT_EQ(NameCommand(context, name, kWrite), 1);
  EXPECT_EQ(WakeCommand(context, &interval, kWrite), 1);
  EXPECT_EQ(PADCCommand(context, &rate, kWrite), 1);
  EXPECT_EQ(RmodeCommand(context, &mode, kWrite), 1);
  rate = 0;
  // A PADC read asks "hertz" instead of a get command and returns the 25 just written.
  EXPECT_EQ(PADCCommand(context, &rate, kRead), 1);
  EXPECT_EQ(rate, 25);
  // The old-firmware PADC write uses "set -p"; name, interval and mode keep the same set forms as
  // the other loggers.
  EXPECT_EQ(line->Received(),
            (Lines{"set -i TUV9\r", "set -w 30\r", "set -p 25\r", "set -r 1\r", "hertz\r"}));
  char sn[16] = "X1";
  // The serial number cannot be written on this logger, -1.
  EXPECT_EQ(SNCommand(context, sn, kWrite), -1);
}

// Below 1.65 an old Tuvim has no PADC at all, in either direction.
TEST_F(LoggerTest, OldTuvimUpTo164HasNoPadc) {
  Connect(sim::OldTuvimConfig("1.64"));
  ASSERT_EQ(ParseShowCommand(context), 1);
  line->ClearReceived();
  int32_t rate = 10;
  // A refused write also sets the caller's rate to -1.
  EXPECT_EQ(PADCCommand(context, &rate, kWrite), -1);
  EXPECT_EQ(rate, -1);
  rate = 10;
  // The read is refused the same way and also leaves -1.
  EXPECT_EQ(PADCCommand(context, &rate, kRead), -1);
  EXPECT_EQ(rate, -1);
  EXPECT_TRUE(line->Received().empty());
}

// ---- calibration factors ----

TEST_F(LoggerTest, CalibrationLongFormRoundTrip) {
  // Key 1 reads "-adc30" and key 2 writes "-adc15"; each reply carries ten factors as first and
  // second values in turn, plus a check value.
  Connect(sim::TuvarConfig("2.02"));
  uint8_t first[5] = {};
  uint8_t second[5] = {};
  EXPECT_EQ(ADCcalCommand(context, 1, first, second, kRead), 1);
  // Factors from the reply go to the two arrays alternately, the even positions to first and the
  // odd positions to second.
  EXPECT_EQ(std::vector<int>(first, first + 5), (std::vector<int>{100, 102, 104, 106, 108}));
  EXPECT_EQ(std::vector<int>(second, second + 5), (std::vector<int>{101, 103, 105, 107, 109}));
  // 100 + 101 + ... + 109 = 1045, and 1045 % 256 = 21, the check value that marks the factors as
  // valid.
  EXPECT_TRUE(
      line->Logged("ADCcalCommand found (valid) -adc30 100 101 102 103 104 105 106 107 "
                   "108 109 21"));

  const uint8_t f[5] = {200, 201, 202, 203, 204};
  const uint8_t s[5] = {1, 2, 3, 4, 5};
  // Writes take the two arrays interleaved in the same order as reads.
  std::memcpy(first, f, 5);
  std::memcpy(second, s, 5);
  EXPECT_EQ(ADCcalCommand(context, 2, first, second, kWrite), 1);
  // 200+1+201+2+202+3+203+4+204+5 = 1025, 1025 % 256 = 1
  EXPECT_EQ(line->Received().back(), "set -adc15 200 1 201 2 202 3 203 4 204 5 1\r");
  EXPECT_TRUE(line->Logged("ADCcalCommand set -adc15 200 1 201 2 202 3 203 4 204 5 1"));
  std::memset(first, 0, 5);
  // Reads back key 2, showing the simulated logger kept the written factors.
  EXPECT_EQ(ADCcalCommand(context, 2, first, second, kRead), 1);
  EXPECT_EQ(first[4], 204);
}

struct CalibrationCase {
  // Names the case.
  const char* label;
  // Whole reply injected for "get -adc30", prompt included.
  const char* reply;
  // Expected return: -1 when the factors are judged not valid, -30 when too few numbers arrive.
  int result;
  // Start of the log line that the case must produce.
  const char* logged;
};

class CalibrationReads : public LoggerTest, public testing::WithParamInterface<CalibrationCase> {};

// Judges one injected -adc30 reply; a not-valid reply still stores its factors, shown by first[0]
// being 1.
TEST_P(CalibrationReads, JudgeTheFactors) {
  const CalibrationCase& c = GetParam();
  Connect(sim::TuvarConfig("2.02"));
  line->With([&c](SimLogger& l, SimRadioLink&) { l.InjectReply(c.reply, "get -adc30\r"); });
  uint8_t first[5] = {};
  uint8_t second[5] = {};
  EXPECT_EQ(ADCcalCommand(context, 1, first, second, kRead), c.result);
  EXPECT_TRUE(line->Logged(c.logged)) << c.logged;
  if (c.result == -1) {
    EXPECT_EQ(first[0], 1);  // stored all the same
    EXPECT_TRUE(line->Logged("ADCcalCommand (-adc30) failed with error -1"));
  }
}

// 1 + ... + 10 = 55, so a check value of 56 does not match. In the zero case the sum is 53 and the
// check matches, so the 0 factor alone is refused. In the capped case 1 + 255 + 3 + ... + 10 = 308
// and 308 % 256 = 52 matches, so the refusal rests on the capped 255.
INSTANTIATE_TEST_SUITE_P(
    Replies, CalibrationReads,
    testing::Values(
        CalibrationCase{"CheckValueMismatch", "\r1 2 3 4 5 6 7 8 9 10 56\r>", -1,
                        "ADCcalCommand found (not valid) -adc30 1 2 3 4 5 6 7 8 9 10 56"},
        CalibrationCase{"ZeroFactor", "\r1 0 3 4 5 6 7 8 9 10 53\r>", -1,
                        "ADCcalCommand found (not valid) -adc30 1 0 3"},
        CalibrationCase{"FactorAbove254IsCapped", "\r1 300 3 4 5 6 7 8 9 10 52\r>", -1,
                        "ADCcalCommand found (not valid) -adc30 1 255 3"},
        CalibrationCase{"TooFewNumbers", "\r1 2 3 4 5\r>", -30,
                        "ADCcalCommand only found 5 of 11 cal -adc30 factors"}),
    [](const testing::TestParamInfo<CalibrationCase>& info) { return info.param.label; });

// On this firmware a calibration holds one pair and a check value, not ten factors.
TEST_F(LoggerTest, CalibrationShortFormCarriesTheFirstPair) {
  sim::LoggerConfig config = sim::TuvarConfig();
  config.token = "QK";  // a device whose firmware uses the three-number form
  config.version = "2.10";
  Connect(config);
  uint8_t first[5] = {9, 9, 9, 9, 9};
  uint8_t second[5] = {9, 9, 9, 9, 9};
  // A read fills only the first pair and sets the other first factors to 0, replacing the 9s.
  EXPECT_EQ(ADCcalCommand(context, 1, first, second, kRead), 1);
  EXPECT_EQ(first[0], 100);
  EXPECT_EQ(second[0], 101);
  EXPECT_EQ(first[1], 0);
  first[0] = 150;
  second[0] = 151;
  // The write sends only the first pair: 150 + 151 = 301, and 301 % 256 = 45.
  EXPECT_EQ(ADCcalCommand(context, 1, first, second, kWrite), 1);
  EXPECT_EQ(line->Received().back(), "set -adc30 150 151 45\r");
}

}  // namespace
}  // namespace kivo
