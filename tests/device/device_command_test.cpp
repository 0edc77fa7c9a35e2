/*
 * Drives DeviceCommand against a simulated device on a serial line and checks each outcome: the
 * return value, how many times the line was sent, what lands in the caller's buffer and its
 * length, the elapsed time and the log. Each test opens the port at 9600 in SetUp, then sets
 * faults on the simulator through line.With before the call. A positive result is the reply's full
 * length; negative results name the failure, and the table shows which failures are retried up to
 * three sends and which stop at the first.
 */
#include "device/device_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "device/device_connection.h"
#include "device/kivo_serial.h"
#include "tests/device/sim_device_line.h"

namespace kivo {
namespace {

using sim::CommFault;
using sim::SimCommDevice;

// Wait for each attempt; the silence test relies on it, expecting at least 3 × 100 = 300 ms over
// the three sends.
constexpr uint32_t kShortTimeoutMs = 100;

class DeviceCommandTest : public testing::Test {
 protected:
  // Order matters: the context is initialised with the line's log before DSOpen opens its port,
  // and a failure in any step stops the test.
  void SetUp() override {
    ASSERT_TRUE(line.server.Ok());
    ASSERT_EQ(InitDeviceContext(context, &line.log), 1);
    ASSERT_EQ(DSOpen(context.port, line.Path(), 9600), 1);
  }

  test::SimDeviceLine line;
  KivoSerial context;
};

struct TransactionCase {
  const char* name;
  std::function<void(SimCommDevice&)> setup;
  int result;
  int attempts;       // lines the device received
  const char* reply;  // what the caller's buffer holds afterwards
};

class DeviceCommandOutcomes : public DeviceCommandTest,
                              public testing::WithParamInterface<TransactionCase> {};

TEST_P(DeviceCommandOutcomes, ResultAttemptsAndCallerBuffer) {
  const TransactionCase& c = GetParam();
  line.With(c.setup);
  // Prefilled so a row can show whether the call overwrote the buffer, emptied it or left it;
  // capacity goes in as the buffer size and comes back as the bytes copied, e.g. 10 for the
  // accepted "\rQK 2.10\r>".
  char reply[32] = "untouched";
  uint32_t capacity = sizeof reply;
  // Starts at -1 so the check below proves the call wrote a time, failures included.
  int32_t elapsed = -1;
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, reply, &capacity, &elapsed),
            c.result);
  EXPECT_EQ(line.Count("get -ver\r"), c.attempts);
  EXPECT_STREQ(reply, c.reply);
  EXPECT_EQ(capacity, std::strlen(c.reply));
  EXPECT_GE(elapsed, 0);
}

// A refusal (ERROR, any '?' in the reply, or Unsupported) is sent again and gives -34 after three
// sends; an echo or an empty answer stops after one; a reply without the '>' terminator is
// accepted after the wait with its shorter length, 9. Failed rows leave the buffer empty and
// capacity 0, except the empty answer, whose three bytes are still copied.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceCommandOutcomes,
    testing::Values(
        TransactionCase{"Accepted", [](SimCommDevice&) {}, 10, 1, "\rQK 2.10\r>"},
        TransactionCase{"ErrorEveryAttempt", [](SimCommDevice& d) { d.Inject(CommFault::kError); },
                        -34, 3, ""},
        TransactionCase{"QuestionMarkAnywhere",
                        [](SimCommDevice& d) { d.InjectReply("\rtype get -x? for keys\r>"); }, -34,
                        3, ""},
        TransactionCase{"Unsupported", [](SimCommDevice& d) { d.InjectReply("\rUnsupported\r>"); },
                        -34, 3, ""},
        TransactionCase{"RefusedThenAccepted",
                        [](SimCommDevice& d) { d.Inject(CommFault::kError, "", 1); }, 10, 2,
                        "\rQK 2.10\r>"},
        TransactionCase{"RefusedThenSilent",
                        [](SimCommDevice& d) {
                          // The count 1 limits the refusal to the first send, as the accepted row
                          // shows with 2 sends; silence then fills the last two tries and the
                          // mixed run gives -22, not the -21 of silence alone.
                          d.Inject(CommFault::kError, "", 1);
                          d.Inject(CommFault::kSilence);
                        },
                        -22, 3, ""},
        TransactionCase{"EchoStopsAtOnce", [](SimCommDevice& d) { d.Inject(CommFault::kEcho); },
                        -32, 1, ""},
        TransactionCase{"EmptyAnswerKeepsCopy",
                        [](SimCommDevice& d) { d.Inject(CommFault::kEmptyAnswer); }, -31, 1,
                        "\r\r>"},
        TransactionCase{"NoTerminatorAcceptedAfterWait",
                        [](SimCommDevice& d) { d.Inject(CommFault::kNoTerminator); }, 9, 1,
                        "\rQK 2.10\r"}),
    [](const testing::TestParamInfo<TransactionCase>& info) { return info.param.name; });

TEST_F(DeviceCommandTest, SilenceIsTriedThenReportedAndEmptiesTheBuffer) {
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kSilence); });
  char reply[32] = "untouched";
  uint32_t capacity = sizeof reply;
  int32_t elapsed = 0;
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, reply, &capacity, &elapsed),
            -21);
  EXPECT_EQ(line.Count("get -ver\r"), 3);
  EXPECT_STREQ(reply, "");
  EXPECT_EQ(capacity, 0u);
  EXPECT_GE(elapsed, static_cast<int32_t>(3 * kShortTimeoutMs));  // each attempt waited
}

TEST_F(DeviceCommandTest, OneTrySilenceGivesSilenceAfterOneWait) {
  DeviceOptions options;
  options.serialTries = 1;
  ASSERT_EQ(ConfigureDevice(context, &options, true), 1);
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kSilence); });
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, nullptr, nullptr, nullptr),
            -21);
  EXPECT_EQ(line.Count("get -ver\r"), 1);
}

TEST_F(DeviceCommandTest, EchoIsLoggedAsBrokenOrRelay) {
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kEcho); });
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, nullptr, nullptr, nullptr),
            -32);
  EXPECT_TRUE(
      line.Logged("DeviceCommand is hearing echoed commands -- device is broken? Relay active?"));
}

TEST_F(DeviceCommandTest, EmptyAnswerIsLogged) {
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kEmptyAnswer); });
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, nullptr, nullptr, nullptr),
            -31);
  EXPECT_TRUE(line.Logged("DeviceCommand: device returned empty answer"));
}

TEST_F(DeviceCommandTest, RefusalIsNotLoggedHere) {
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kError); });
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, nullptr, nullptr, nullptr),
            -34);
  // Unlike the echo and the empty answer, a refusal writes no line with DeviceCommand's name to
  // the log.
  EXPECT_FALSE(line.Logged("DeviceCommand"));
}

TEST_F(DeviceCommandTest, LongReplyIsCutToTheCallersBufferButCountedWhole) {
  // 40 bytes against a 32-byte buffer: 31 are copied, leaving room for the terminator, the return
  // stays 40, and the log names the 40 − 31 = 9 bytes cut.
  const std::string forty = "\r" + std::string(37, 'v') + "\r>";
  ASSERT_EQ(forty.size(), 40u);
  line.With([&](SimCommDevice& d) { d.InjectReply(forty); });
  char reply[32];
  uint32_t capacity = sizeof reply;
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, reply, &capacity, nullptr),
            40);
  EXPECT_EQ(capacity, 31u);
  EXPECT_EQ(std::string(reply), forty.substr(0, 31));
  EXPECT_EQ(std::string(context.response.get()), forty);  // the whole reply stays
  EXPECT_TRUE(line.Logged("DeviceCommand got 9 more bytes than expected (get -ver\r)"));
}

TEST_F(DeviceCommandTest, ExtraTimeOutIsAddedToEachWait) {
  DeviceOptions options;
  options.serialTries = 1;
  options.extraTimeoutMs = 300;
  ASSERT_EQ(ConfigureDevice(context, &options, true), 1);
  line.With([](SimCommDevice& d) { d.Inject(CommFault::kNoTerminator); });
  int32_t elapsed = 0;
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, nullptr, nullptr, &elapsed),
            9);
  // One try of 100 ms plus the 300 ms extra: the unterminated reply is accepted only after 400 ms.
  EXPECT_GE(elapsed, 400);
}

TEST_F(DeviceCommandTest, ClosedPortFailsOnTheWrite) {
  // Closing the port first makes the write fail; its -21 becomes the result and the buffer is
  // still emptied.
  DSClose(context.port);
  char reply[32] = "untouched";
  uint32_t capacity = sizeof reply;
  EXPECT_EQ(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, reply, &capacity, nullptr),
            -21);
  EXPECT_STREQ(reply, "");
  EXPECT_EQ(capacity, 0u);
  EXPECT_TRUE(line.Logged("DeviceCommand got unexpected response (-21) from DCommWrite"));
}

TEST_F(DeviceCommandTest, VanishedLineFailsOnTheWait) {
  line.server.CloseLine();
  // Only the sign is checked; which negative code a lost line gives is left open.
  EXPECT_LT(DeviceCommand(context, "get -ver\r", '>', kShortTimeoutMs, nullptr, nullptr, nullptr),
            0);
}

}  // namespace
}  // namespace kivo
