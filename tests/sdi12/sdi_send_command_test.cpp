/*
 * Tests SDISendCommand's retry scheme against the simulated sensor, to which the fixture has
 * already sent '['. A try goes out with or without a break ('|') before it. An unanswered try is
 * followed by three short breaks and the attention probe '?!'. Send returns the result, the reply
 * text, the length written back and the reported elapsed time. The tests match these against the
 * device traffic to count tries.
 */
#include <cstring>
#include <string>

#include "sdi12/kivo_sdi12.h"
#include "tests/sdi12/sdi_fixture.h"
#include "transport/timing.h"

namespace kivo::test {
namespace {

using SdiSendCommandTest = SdiTest;

// result is the full reply length on success or a negative code; length is what SDISendCommand
// wrote back.
struct Sent {
  int result;
  std::string reply;
  uint32_t length;
  uint32_t elapsed;
};

// length goes in as the buffer's capacity; the buffer starts as 'unchanged' so a call that leaves
// it untouched would show.
Sent Send(KivoSDI12& sdi, const char* command, uint32_t capacity = kSdiReplyBytes) {
  char buffer[kSdiReplyBytes] = "unchanged";
  uint32_t length = capacity;
  uint32_t elapsed = 0;
  const int result = SDISendCommand(sdi, command, buffer, &length, &elapsed);
  return {result, buffer, length, elapsed};
}

TEST_F(SdiSendCommandTest, AnsweredCommandGoesOutOnceAfterOneBreak) {
  const Sent sent = Send(sdi_, "?X4!");
  EXPECT_EQ(sent.reply, "0 1.0 0.5 0.25\r\n");
  // On success the result equals the reply's length.
  EXPECT_EQ(sent.result, static_cast<int>(sent.reply.size()));
  EXPECT_EQ(sent.length, sent.reply.size());
  EXPECT_STREQ(sdi_.reply, "0 1.0 0.5 0.25\r\n");
  EXPECT_EQ(DeviceTraffic(), "[|?X4!");
  EXPECT_TRUE(Logged("KivoSDI12: SDISendCommand sent \"?X4!\""));
  EXPECT_TRUE(Logged("KivoSDI12: SDISendCommand received \"0 1.0 0.5 0.25"));
}

TEST_F(SdiSendCommandTest, SilentSensorEndsAfterOneCommandAndTheProbe) {
  SetFaults([](sim::SimSensorFaults& f) { f.silent = true; });
  sdi_.timeoutMs = 300;
  const Sent sent = Send(sdi_, "?X8!");
  EXPECT_EQ(sent.result, kSdiNoProbeAnswer);
  EXPECT_EQ(sent.reply, "");
  EXPECT_EQ(sent.length, 0u);
  // A silent sensor does not answer the probe either, so there is no second try and the result is
  // kSdiNoProbeAnswer.
  EXPECT_EQ(DeviceTraffic(), "[|?X8!|||?!");
  // A break and its settling, the wait, three short breaks, the probe's wait.
  EXPECT_GE(sent.elapsed, 175u + 300 + 90 + 500);
  EXPECT_LT(sent.elapsed, 20000u);  // no hang; the traffic shows it was one attempt
}

TEST_F(SdiSendCommandTest, SensorAnsweringOnlyTheProbeGetsFiveTriesWithBreaksAlternating) {
  SetFaults([](sim::SimSensorFaults& f) { f.onlyProbe = true; });
  sdi_.timeoutMs = 200;
  const Sent sent = Send(sdi_, "?X8!");
  // The five tries alternate: the first, third and fifth have a break before them, the second and
  // fourth do not.
  EXPECT_EQ(sent.result, kSdiUnanswered);
  EXPECT_EQ(sent.reply, "");
  EXPECT_EQ(DeviceTraffic(),
            "[|?X8!|||?!"
            "?X8!|||?!"
            "|?X8!|||?!"
            "?X8!|||?!"
            "|?X8!|||?!");
}

TEST_F(SdiSendCommandTest, BreakBeforeEveryOtherTryReachesASensorThatNeedsOne) {
  // The first answer is lost; the second try has no break before it and goes
  // unheard; the third, after a break, is answered.
  SetFaults([](sim::SimSensorFaults& f) {
    f.onlyAfterBreak = true;
    f.dropAnswers = 1;
  });
  sdi_.timeoutMs = 300;
  const Sent sent = Send(sdi_, "?X#!");
  EXPECT_EQ(sent.reply, "000123\r\n");
  EXPECT_EQ(sent.result, 8);
  // First try answered but dropped; probe. Second try without a break unheard; probe. Third try
  // after a break answered: the reply's 8 bytes.
  EXPECT_EQ(DeviceTraffic(), "[|?X#!|||?!?X#!|||?!|?X#!");
}

TEST_F(SdiSendCommandTest, SingleAttemptReturnsTheProbeAnswerWhenTheCommandIsUnheard) {
  SetFaults([](sim::SimSensorFaults& f) { f.ignored = {"B"}; });
  sdi_.attempts = 1;
  sdi_.timeoutMs = 300;
  const Sent sent = Send(sdi_, "?B!");
  // With one attempt the probe's answer '0\r\n' is what comes back, with result 3.
  EXPECT_EQ(sent.result, 3);
  EXPECT_EQ(sent.reply, "0\r\n");
  EXPECT_EQ(DeviceTraffic(), "[|?B!|||?!");
}

TEST_F(SdiSendCommandTest, SmallReplyBufferGetsTheStartAndTheCountOfTheRest) {
  UseSensor(Sensor(92, 400, "123456"));
  const Sent sent = Send(sdi_, "?X4!", 4);
  // The result counts the whole reply, 10 bytes; capacity 4 stores 3 bytes and a terminator, and
  // the log counts the 7 left over.
  EXPECT_EQ(sent.result, 10);  // "0 123456\r\n"
  EXPECT_EQ(sent.reply, "0 1");
  EXPECT_EQ(sent.length, 3u);
  EXPECT_TRUE(Logged("KivoSDI12: DeviceCommand got 7 more bytes than expected (?X4!)"));
}

TEST_F(SdiSendCommandTest, ClosedPortFailsAtTheFirstWrite) {
  DSClose(port_);
  const Sent sent = Send(sdi_, "?I!");
  // -21 is DCommWrite's result passed straight through, with nothing stored in the reply.
  EXPECT_EQ(sent.result, -21);
  EXPECT_EQ(sent.reply, "");
  EXPECT_TRUE(Logged("SDISendCommand got unexpected response (-21) from DCommWrite"));
}

}  // namespace
}  // namespace kivo::test
