/*
 * Checks how a device context is opened, logged into, moved between baud rates, ended and
 * configured, using the simulated line from SimDeviceLine. ConnectDevice opens the port named in a
 * ConnectParams request, sends get -ver, and for a direct serial request may move both ends to
 * another rate, writing the selector it settled on back into the request and the context.
 * DisconnectDevice and ReleaseDevice return a moved device to 9600 before closing. ConfigureDevice
 * checks tries, echo mode and extra timeout and stores them; CheckDeviceName gives each kind of
 * unusable name its own negative code.
 */
#include "device/device_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "device/baud_rate.h"
#include "device/connect_params.h"
#include "device/device_name.h"
#include "device/device_options.h"
#include "device/kivo_serial.h"
#include "tests/device/sim_device_line.h"

namespace kivo {
namespace {

using sim::CommFault;
using sim::SimCommDevice;

// Builds a direct-serial request; snprintf cuts a port path longer than portName instead of
// writing past it.
ConnectParams DirectRequest(const char* port, uint8_t selector) {
  ConnectParams request;
  std::snprintf(request.portName, sizeof request.portName, "%s", port);
  request.kind = kDirectSerial;
  request.baudSelector = selector;
  return request;
}

class ConnectionTest : public testing::Test {
 protected:
  // No port is opened here: ConnectDevice opens it, and the tests that skip the login call DSOpen
  // themselves.
  void SetUp() override {
    ASSERT_TRUE(line.server.Ok());
    ASSERT_EQ(InitDeviceContext(context, &line.log), 1);
  }

  test::SimDeviceLine line;
  KivoSerial context;
};

// selectorAfter is what ConnectDevice writes back into both the request and the context: the asked
// selector when its rate is used, else 2, the 9600 selector.
struct BaudCase {
  const char* name;
  const char* versionText;
  uint8_t selector;
  const char* sent;  // the baud command the device hears, or null
  uint32_t rate;     // both ends afterwards
  uint8_t selectorAfter;
};

class BaudSelection : public ConnectionTest, public testing::WithParamInterface<BaudCase> {};

TEST_P(BaudSelection, MovesBothEndsOrStaysAt9600) {
  const BaudCase& c = GetParam();
  // Replaces the simulator's whole config with one reporting versionText, so the NoCapability row
  // can show a version that gets no baud command.
  line.With([&](SimCommDevice& d) { d.Config() = sim::OtherDeviceConfig(c.versionText); });
  ConnectParams request = DirectRequest(line.Path(), c.selector);
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  EXPECT_EQ(request.baudSelector, c.selectorAfter);
  EXPECT_EQ(context.params.baudSelector, c.selectorAfter);
  EXPECT_EQ(context.params.kind, kDirectSerial);
  EXPECT_EQ(context.port.baud, c.rate);
  // Reads the simulator's own rate, so the check covers both ends and not only the context.
  EXPECT_EQ(line.With([](SimCommDevice& d) { return d.Baud(); }), c.rate);
  std::vector<std::string> received = line.Received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front(), "get -ver\r");
  // Without a baud command, the login's get -ver must be the only line the device heard.
  if (c.sent != nullptr) {
    EXPECT_GE(line.Count(c.sent), 1);
  } else {
    EXPECT_EQ(received.size(), 1u);
  }
  EXPECT_TRUE(line.Logged("DeviceLogin communicating with a device running " +
                          std::string(c.versionText) + " at " + std::to_string(c.rate) + " baud"));
}

// Selector 6 sends device code 4 and ends at 115200, selector 3 sends code 1 and ends at 19200,
// selector 2 is already 9600. Selectors 0 and 1 send nothing and are rewritten to 2, as is
// selector 6 when the device's version cannot change rate.
INSTANTIATE_TEST_SUITE_P(
    Selectors, BaudSelection,
    testing::Values(BaudCase{"Selector6", "QK 2.10", 6, "set -baud 4\r", 115200, 6},
                    BaudCase{"Selector3", "QK 2.10", 3, "set -baud 1\r", 19200, 3},
                    BaudCase{"Selector2SendsNothing", "QK 2.10", 2, nullptr, 9600, 2},
                    BaudCase{"Selector0Means9600", "QK 2.10", 0, nullptr, 9600, 2},
                    BaudCase{"RateWithoutDeviceCode", "QK 2.10", 1, nullptr, 9600, 2},
                    BaudCase{"NoCapability", "SORVEL_CAL 1.00", 6, nullptr, 9600, 2}),
    [](const testing::TestParamInfo<BaudCase>& info) { return info.param.name; });

TEST_F(ConnectionTest, RefusedRateChangeIsLoggedAndTheLinkStays) {
  line.With([](SimCommDevice& d) { d.Config().canChangeBaud = false; });
  // "ERROR" holds no "K": each refusal costs a full wait, so only one try.
  DeviceOptions options;
  options.serialTries = 1;
  ASSERT_EQ(ConfigureDevice(context, &options, true), 1);
  ConnectParams request = DirectRequest(line.Path(), 6);
  // A refused rate change does not fail the connection: it returns 1, falls back to selector 2 and
  // keeps both ends at 9600, logging the -34 from both functions.
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  EXPECT_EQ(line.Count("set -baud 4\r"), 1);
  EXPECT_EQ(request.baudSelector, 2);
  EXPECT_EQ(context.port.baud, 9600u);
  EXPECT_TRUE(line.Logged("DeviceLogin: device didn't change baud rate (error -34)"));
  EXPECT_TRUE(line.Logged("SetBaudCommand failed with error -34"));
}

TEST_F(ConnectionTest, DisconnectSendsTheDeviceBackTo9600AndCloses) {
  ConnectParams request = DirectRequest(line.Path(), 6);
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  ASSERT_EQ(context.port.baud, 115200u);

  // Sends code 0 to bring the device back to 9600 before closing, then clears the handle, the kind
  // and the firmware version read at login.
  EXPECT_EQ(DisconnectDevice(context, false), 1);
  EXPECT_EQ(line.Received().back(), "set -baud 0\r");
  EXPECT_EQ(line.With([](SimCommDevice& d) { return d.Baud(); }), 9600u);
  EXPECT_EQ(context.port.handle, kNoHandle);
  EXPECT_EQ(context.params.kind, kNotConnected);
  EXPECT_EQ(context.info.firmwareVersion, 0);
  EXPECT_TRUE(line.Logged("DisconnectDevice successful"));
  EXPECT_EQ(DisconnectDevice(context, false), 0);  // nothing left to end
}

TEST_F(ConnectionTest, DisconnectAt9600SendsNothing) {
  ConnectParams request = DirectRequest(line.Path(), 2);
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  EXPECT_EQ(DisconnectDevice(context, false), 1);
  // Already at 9600, so the only line ever sent is the login's.
  EXPECT_EQ(line.Received(), std::vector<std::string>{"get -ver\r"});
}

TEST_F(ConnectionTest, KeepOpenLeavesThePortOpenAt9600) {
  DeviceOptions options;
  options.keepOpen = true;
  ASSERT_EQ(ConfigureDevice(context, &options, true), 1);
  ConnectParams request = DirectRequest(line.Path(), 6);
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  // keepOpen still brings both ends down to 9600 but leaves the handle open.
  EXPECT_EQ(DisconnectDevice(context, false), 1);
  EXPECT_NE(context.port.handle, kNoHandle);
  EXPECT_EQ(context.port.baud, 9600u);
  EXPECT_EQ(line.With([](SimCommDevice& d) { return d.Baud(); }), 9600u);
}

TEST_F(ConnectionTest, ReleaseEndsAConnectionAndFreesTheBuffers) {
  DeviceOptions options;
  options.keepOpen = true;  // release never keeps the port
  ASSERT_EQ(ConfigureDevice(context, &options, true), 1);
  ConnectParams request = DirectRequest(line.Path(), 6);
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  // Unlike DisconnectDevice, release ignores keepOpen: it sends the device back to 9600, closes
  // the port and frees the read buffer and the response.
  ReleaseDevice(context);
  EXPECT_EQ(line.Received().back(), "set -baud 0\r");
  EXPECT_EQ(context.port.handle, kNoHandle);
  EXPECT_EQ(context.port.readBuffer, nullptr);
  EXPECT_FALSE(context.response);
  ReleaseDevice(context);  // twice is harmless
}

TEST_F(ConnectionTest, SilenceAfterAskingFor9600CountsAsChanged) {
  ConnectParams request = DirectRequest(line.Path(), 6);
  ASSERT_EQ(ConnectDevice(context, &request), 1);
  DeviceOptions options;
  options.serialTries = 1;  // one wait of the baud command, not three times three
  ASSERT_EQ(ConfigureDevice(context, &options, true), 1);
  // Silence only for the first set -baud 0; SetBaudCommand still returns 1, taking no answer to
  // the 9600 request as the change done.
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kSilence, "set -baud 0\r", 1); });
  EXPECT_EQ(SetBaudCommand(context, 9600), 1);
  EXPECT_EQ(line.Count("set -baud 0\r"), 1);
}

TEST_F(ConnectionTest, BaudCommandNeedsNewFirmware) {
  // The port is opened without a login, so the device info is filled in by hand.
  ASSERT_EQ(DSOpen(context.port, line.Path(), 9600), 1);
  std::strcpy(context.info.deviceName, "TUV1");
  // A device named TUV1 without newFirmware set is refused with -1 before anything is sent.
  EXPECT_EQ(SetBaudCommand(context, 115200), -1);
  EXPECT_TRUE(line.Logged("SetBaudCommand: device (TUV1) can't change baud rate"));
  EXPECT_TRUE(line.Received().empty());
}

TEST_F(ConnectionTest, UnsupportedRateIsSentAs9600) {
  ASSERT_EQ(DSOpen(context.port, line.Path(), 9600), 1);
  // Setting newFirmware lets the command through; 4800 has no device code, so code 0 for 9600 is
  // sent and the call still returns 1.
  context.info.newFirmware = 1;
  EXPECT_EQ(SetBaudCommand(context, 4800), 1);
  EXPECT_EQ(line.Received(), std::vector<std::string>{"set -baud 0\r"});
  EXPECT_TRUE(line.Logged("SetBaudCommand: unsupported baud rate 4800, using 9600"));
}

TEST_F(ConnectionTest, FailedLoginClosesThePort) {
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kLoaderActive); });
  ConnectParams request = DirectRequest(line.Path(), 2);
  // A loader answering the login gives -80, and the port opened for it is closed again.
  EXPECT_EQ(ConnectDevice(context, &request), -80);
  EXPECT_EQ(context.port.handle, kNoHandle);
  EXPECT_EQ(context.params.kind, kNotConnected);
  EXPECT_TRUE(line.Logged("DeviceLogin failed with error -80"));
}

TEST_F(ConnectionTest, RequestsThatOpenNothing) {
  // A null request gives -10 before any port is touched.
  EXPECT_EQ(ConnectDevice(context, nullptr), -10);
  struct KindCase {
    uint8_t kind;
    int result;
  };
  // kNotConnected gives -11; kinds 20, 40, 100, 110 and 120 give -13; an unknown kind such as 77
  // gives -10, as null does. None opens a port or sends a line.
  for (KindCase c :
       {KindCase{kNotConnected, -11}, KindCase{20, -13}, KindCase{40, -13}, KindCase{100, -13},
        KindCase{110, -13}, KindCase{120, -13}, KindCase{77, -10}}) {
    ConnectParams request = DirectRequest(line.Path(), 2);
    request.kind = c.kind;
    EXPECT_EQ(ConnectDevice(context, &request), c.result) << "kind " << int{c.kind};
  }
  EXPECT_EQ(context.port.handle, kNoHandle);
  EXPECT_TRUE(line.Received().empty());
}

TEST_F(ConnectionTest, MissingPortIsTheDriversCode) {
  ConnectParams request = DirectRequest("/dev/kivo-no-such-port", 2);
  // The open failure's code, -2, comes back unchanged and the context stays unconnected.
  EXPECT_EQ(ConnectDevice(context, &request), -2);
  EXPECT_EQ(context.params.kind, kNotConnected);
}

TEST(ConfigureDevice, ChecksStoresAndSetsTries) {
  struct Case {
    uint32_t serial;
    uint32_t radio;
    int8_t echo;
    uint32_t extra;
    int result;
    uint32_t serialAfter;
    uint32_t radioAfter;
  };
  // Zero tries take the defaults, 3 serial and 5 radio, written back into options; 12 radio tries,
  // echo mode 3 and 30000 ms extra are accepted. 13 tries of either kind, echo mode 4 or -1, or
  // 30001 ms each give -11, leave options as passed and store nothing.
  for (Case c :
       {Case{0, 0, 0, 0, 1, 3, 5}, Case{1, 12, 3, 30000, 1, 1, 12}, Case{13, 0, 0, 0, -11, 13, 0},
        Case{0, 13, 0, 0, -11, 0, 13}, Case{2, 2, 4, 0, -11, 2, 2}, Case{2, 2, -1, 0, -11, 2, 2},
        Case{2, 2, 0, 30001, -11, 2, 2}}) {
    KivoSerial context;
    ASSERT_EQ(InitDeviceContext(context, nullptr), 1);
    DeviceOptions options;
    options.serialTries = c.serial;
    options.radioTries = c.radio;
    options.echoMode = c.echo;
    options.extraTimeoutMs = c.extra;
    EXPECT_EQ(ConfigureDevice(context, &options, true), c.result) << c.serial << "/" << c.radio;
    EXPECT_EQ(options.serialTries, c.serialAfter);
    EXPECT_EQ(options.radioTries, c.radioAfter);
    if (c.result == 1) {
      EXPECT_EQ(context.tries, c.serialAfter);
      DeviceOptions readBack;
      // Passing false reads the stored options back instead of setting them.
      EXPECT_EQ(ConfigureDevice(context, &readBack, false), 1);
      EXPECT_EQ(readBack.extraTimeoutMs, c.extra);
    } else {
      EXPECT_EQ(context.tries, kDefaultSerialTries);  // nothing stored
    }
  }
}

TEST(CheckDeviceName, RefusesWhatCannotNameADevice) {
  struct Case {
    const char* name;
    int result;
  };
  KivoSerial context;
  for (Case c : {Case{"Ab_12345", 1},
                 Case{"ok", 1},
                 Case{"set", -52},
                 Case{"OK", -52},
                 Case{"Unsupported", -54},
                 Case{"teltst", -52},
                 Case{"my name", -50},
                 Case{"a\tb", -50},
                 Case{"a\x7f", -50},
                 Case{"a\xff", -50},
                 Case{"a:b", -51},
                 Case{"a?b", -51},
                 Case{"a\\b", -51},
                 Case{"a\"b", -51},
                 Case{"a,b", -51},
                 Case{"a|b", -51},
                 Case{"caf\xc3\xa9", -56},
                 Case{"NINECHARS", -54},
                 Case{"", -53},
                 Case{nullptr, -53}}) {
    EXPECT_EQ(CheckDeviceName(context, c.name), c.result) << (c.name ? c.name : "(null)");
  }
}

}  // namespace
}  // namespace kivo
