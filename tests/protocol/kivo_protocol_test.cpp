/*
 * Checks how a Kivo_protocol context connects to, queries and disconnects from a simulated device
 * on a test line, judged by the codes it returns and what it leaves behind. The fixture sets up
 * the line, a protocol that logs into the line's log, and an identity that DPConnect fills in.
 * Each test first shapes the simulated device, either with a new config or an injected fault, and
 * then calls DPConnect, DPCheckBattery or DPDisconnect. It then checks the result code, the fields
 * of the protocol, the lines the device received and the protocol's log entries. Parameterized
 * tables cover refused devices, battery replies and logout choices.
 */
#include "protocol/kivo_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/device/sim_device_line.h"
#include "transport/serial_port.h"

namespace kivo {
namespace {

using sim::CommFault;
using sim::SimCommDevice;

class KivoProtocolTest : public testing::Test {
 protected:
  // Replaces the simulated device's whole config inside line.With. It only affects the version
  // reply if it runs before DPConnect.
  void Configure(sim::CommDeviceConfig config) {
    line.With([&](SimCommDevice& d) { d.Config() = std::move(config); });
  }
  // The protocol prefixes its log lines with "Kivo_protocol: ", so callers pass only the message
  // text.
  bool ProtocolLogged(const std::string& message) {
    return line.Logged("Kivo_protocol: " + message);
  }

  test::SimDeviceLine line;
  // Declared after line, so line.log already exists when the protocol is built, because members
  // are initialized in declaration order.
  Kivo_protocol protocol{&line.log};
  InstrumentIdentity identity;
};

TEST_F(KivoProtocolTest, PravikConnects) {
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 3, &identity), 1);
  EXPECT_EQ(identity.type, 14);
  EXPECT_STREQ(identity.name, "Pravik");
  EXPECT_EQ(identity.version, 210u);
  EXPECT_EQ(protocol.deviceType, 14);
  EXPECT_EQ(protocol.identity, identity);
  EXPECT_TRUE(protocol.connection.connected);
  EXPECT_EQ(protocol.connection.deviceType, 10);  // the device library's code for a Pravik
  EXPECT_STREQ(protocol.connection.versionText, "QK 2.10");
  EXPECT_EQ(protocol.connection.firmwareVersion, 210);
  // Only the version query goes out. With 2 as the second argument no baud change is sent, unlike
  // the 6 used in DisconnectReturnsAFastLinkTo9600.
  EXPECT_EQ(line.Received(), std::vector<std::string>{"get -ver\r"});
  EXPECT_TRUE(ProtocolLogged("DPConnect successfully connected to device"));
}

TEST_F(KivoProtocolTest, SorvelConnects) {
  Configure(sim::SorvelConfig("1.05"));
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 3, &identity), 1);
  EXPECT_EQ(identity.type, 13);
  EXPECT_EQ(protocol.connection.deviceType, 8);
}

// Every missing argument is rejected with -10 before the port opens. The identity stays empty, the
// handle stays kNoHandle, nothing is sent and nothing is logged.
TEST_F(KivoProtocolTest, MissingArgumentsTouchNothing) {
  EXPECT_EQ(DPConnect(protocol, "", 2, 3, &identity), -10);
  EXPECT_EQ(DPConnect(protocol, nullptr, 2, 3, &identity), -10);
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 3, nullptr), -10);
  EXPECT_EQ(identity, InstrumentIdentity{});
  EXPECT_EQ(protocol.device.port.handle, kNoHandle);
  EXPECT_TRUE(line.Received().empty());
  EXPECT_FALSE(line.Logged("Kivo_protocol"));
}

TEST_F(KivoProtocolTest, TooManyTriesIsRefusedAtConfiguration) {
  // 13 tries is refused with -11, while 3 and 1 are accepted elsewhere, and the refusal happens at
  // configuration before any port work.
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 13, &identity), -11);
  EXPECT_TRUE(ProtocolLogged("DPConnect received error -11 trying to configure Sorvel_Prototcol"));
}

TEST_F(KivoProtocolTest, MissingPort) {
  EXPECT_EQ(DPConnect(protocol, "/dev/kivo-no-such-port", 2, 3, &identity), -2);
  EXPECT_TRUE(ProtocolLogged("DPConnect received error -2 trying to connect to device"));
}

// A port already held by another SerialPort makes DPConnect fail with -5 and leave no handle of
// its own. Once the port is closed, the same context connects, so the failed try leaves nothing
// that blocks a retry.
TEST_F(KivoProtocolTest, PortHeldByAnotherProgram) {
  SerialPort other;
  ASSERT_EQ(DSOpen(other, line.Path(), 9600), 1);
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 3, &identity), -5);
  EXPECT_EQ(protocol.device.port.handle, kNoHandle);
  DSClose(other);
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 3, &identity), 1);
}

struct RefusedCase {
  const char* name;
  std::function<void(SimCommDevice&)> setup;
  int result;
  const char* message;
  int versionQuestions;  // "get -ver\r" lines the device heard
};

class RefusedDevices : public KivoProtocolTest, public testing::WithParamInterface<RefusedCase> {};

// On a fresh context every refusal must leave the device unconnected, the stored identity empty
// and deviceType 0, whatever code ends the attempt.
TEST_P(RefusedDevices, EndWithTheirCodeAndLeaveTheRecord) {
  const RefusedCase& c = GetParam();
  line.With(c.setup);
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 3, &identity), c.result);
  EXPECT_TRUE(ProtocolLogged(c.message));
  // Shows how many times DPConnect asked before giving up. For Silence the count is 3, matching
  // the try count of 3 passed above.
  EXPECT_EQ(line.Count("get -ver\r"), c.versionQuestions);
  EXPECT_FALSE(protocol.connection.connected);
  EXPECT_EQ(protocol.identity, InstrumentIdentity{});
  EXPECT_EQ(protocol.deviceType, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RefusedDevices,
    testing::Values(
        RefusedCase{"UnknownWord",
                    [](SimCommDevice& d) { d.Config() = sim::OtherDeviceConfig("XYZ 1.00"); }, -120,
                    "DPConnect this device must not be supported", 1},
        RefusedCase{"KnownButTooOld",
                    [](SimCommDevice& d) { d.Config() = sim::OtherDeviceConfig("Tuvar 1.02"); },
                    -120, "DPConnect this firmware version is not supported", 1},
        RefusedCase{"NeverSupported",
                    [](SimCommDevice& d) { d.Config() = sim::OtherDeviceConfig("QV 3.00"); }, -120,
                    "DPConnect this firmware version is not supported", 1},
        RefusedCase{"EchoingLine", [](SimCommDevice& d) { d.Inject(CommFault::kEcho); }, -120,
                    "DPConnect this device must not be supported", 6},
        RefusedCase{"LoaderActive", [](SimCommDevice& d) { d.Inject(CommFault::kLoaderActive); },
                    -80, "DPConnect found the KivoBSL listening (-80)", 1},
        RefusedCase{"LoaderWaiting", [](SimCommDevice& d) { d.Inject(CommFault::kLoaderWaiting); },
                    -81, "DPConnect found the KivoBSL listening (-81)", 2},
        RefusedCase{"Silence", [](SimCommDevice& d) { d.Inject(CommFault::kSilence); }, -20,
                    "DPConnect couldn't connect.", 3}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// A failed connect must not overwrite the protocol's identity or deviceType from the last good
// device, even after that device was disconnected. Only the caller's identity changes.
TEST_F(KivoProtocolTest, FailedConnectKeepsThePreviousDevice) {
  ASSERT_EQ(DPConnect(protocol, line.Path(), 2, 3, &identity), 1);
  const InstrumentIdentity connected = protocol.identity;
  ASSERT_EQ(DPDisconnect(protocol, false), 1);
  Configure(sim::OtherDeviceConfig("XYZ 1.00"));
  InstrumentIdentity other;
  EXPECT_EQ(DPConnect(protocol, line.Path(), 2, 3, &other), -120);
  EXPECT_EQ(other.type, 0);  // the caller's identity was filled as "UNKNOWN"
  EXPECT_EQ(protocol.identity, connected);
  EXPECT_EQ(protocol.deviceType, 14);
}

struct BatteryCase {
  const char* name;
  std::function<void(SimCommDevice&)> setup;
  int result;
  int32_t percent;
  const char* message;  // logged by the protocol, or null
};

class Battery : public KivoProtocolTest, public testing::WithParamInterface<BatteryCase> {};

TEST_P(Battery, ReadsThePercentOrSaysWhy) {
  const BatteryCase& c = GetParam();
  // One try per transaction keeps the silent case to a single wait.
  ASSERT_EQ(DPConnect(protocol, line.Path(), 2, 1, &identity), 1);
  line.With(c.setup);
  // Preset to 55 so the test proves that every failure path writes -1 rather than leaving the
  // value as it was.
  int32_t percent = 55;
  EXPECT_EQ(DPCheckBattery(protocol, &percent), c.result);
  EXPECT_EQ(percent, c.percent);
  if (c.message != nullptr) {
    EXPECT_TRUE(ProtocolLogged(c.message));
  }
}

// The Silence fault is tied to "get -batt\r" only, so the version query during connect still works
// and the wait happens only on the battery read.
INSTANTIATE_TEST_SUITE_P(
    Replies, Battery,
    testing::Values(
        BatteryCase{"Charge", [](SimCommDevice&) {}, 1, 87, "DPCheckBattery: 87% battery ("},
        BatteryCase{"NotANumber", [](SimCommDevice& d) { d.Config().battery = "ok"; }, -30, -1,
                    "DPCheckBattery failed to parse battery power ("},
        BatteryCase{"Refused", [](SimCommDevice& d) { d.Config().battery.clear(); }, -34, -1,
                    nullptr},
        BatteryCase{"Silence",
                    [](SimCommDevice& d) { d.Inject(CommFault::kSilence, "get -batt\r"); }, -21, -1,
                    nullptr}),
    [](const testing::TestParamInfo<BatteryCase>& info) { return info.param.name; });

TEST_F(KivoProtocolTest, BatteryNeedsSomewhereToPutThePercent) {
  EXPECT_EQ(DPCheckBattery(protocol, nullptr), -10);
}

struct DisconnectCase {
  const char* versionText;
  bool sendLogout;
  bool logoutSent;
};

class Disconnect : public KivoProtocolTest, public testing::WithParamInterface<DisconnectCase> {};

// Only the HLITE device with sendLogout true gets "logout\r". The QK device gets none even when
// asked, and either way the port is closed.
TEST_P(Disconnect, LogsOutOnlyDevicesThatExpectItWhenAsked) {
  const DisconnectCase& c = GetParam();
  Configure(sim::OtherDeviceConfig(c.versionText));
  ASSERT_EQ(DPConnect(protocol, line.Path(), 2, 3, &identity), 1);
  EXPECT_EQ(DPDisconnect(protocol, c.sendLogout), 1);
  EXPECT_EQ(line.Count("logout\r"), c.logoutSent ? 1 : 0);
  EXPECT_EQ(protocol.device.port.handle, kNoHandle);
  EXPECT_EQ(protocol.identity, identity);  // kept for after the update
}

INSTANTIATE_TEST_SUITE_P(Devices, Disconnect,
                         testing::Values(DisconnectCase{"QK 2.10", true, false},
                                         DisconnectCase{"HLITE 1.18", true, true},
                                         DisconnectCase{"HLITE 1.18", false, false}));

// Passing 6 instead of 2 makes DPConnect send "set -baud 4" and move the link to 115200.
// Disconnect sends "set -baud 0" before closing, and a second disconnect returns 0 because nothing
// is connected.
TEST_F(KivoProtocolTest, DisconnectReturnsAFastLinkTo9600) {
  ASSERT_EQ(DPConnect(protocol, line.Path(), 6, 3, &identity), 1);
  ASSERT_EQ(protocol.device.port.baud, 115200u);
  EXPECT_EQ(DPDisconnect(protocol, false), 1);
  EXPECT_EQ(line.Received(),
            (std::vector<std::string>{"get -ver\r", "set -baud 4\r", "set -baud 0\r"}));
  EXPECT_EQ(DPDisconnect(protocol, false), 0);  // not connected any more
}

}  // namespace
}  // namespace kivo
