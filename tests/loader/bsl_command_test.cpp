/*
 * Tests the host's command framing and answer handling against a scripted peer that answers every
 * line. A frame is the command letter, the argument as text or hex digits, a '.', a four-hex-digit
 * checksum and the terminator; the checksum is the byte sum of what comes before it, e.g. 'g'
 * (103) plus '.' (46) gives 149, written 0095. The answer tests feed one answer to both the text
 * and numeric overloads of BSLCommand and compare their results; the rest cover refused arguments
 * and the hand-off, release and disconnect of a borrowed or owned port.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/scripted_peer.h"
#include "tests/loader/frame_peer.h"
#include "tests/loader/host_on_line.h"
#include "transport/timing.h"

namespace kivo::test {
namespace {

struct TextFrameCase {
  char letter;
  std::string argument;
  bool noArgument;  // passed as a null pointer
  std::string wire;
};

class BSLCommandFrame : public ::testing::TestWithParam<TextFrameCase> {};

// The answer "+\r" is two bytes long, so every frame here must give 2, and the peer must receive
// exactly the wire text.
TEST_P(BSLCommandFrame, GoesOutByteForByte) {
  const TextFrameCase& c = GetParam();
  sim::ScriptedPeer peer(AnswerEveryLine("+\r"));
  HostOnLine line(peer);
  line.HandOff();
  char answer[32];
  uint32_t elapsed = 0;
  EXPECT_EQ(line.host->BSLCommand(c.letter, c.noArgument ? nullptr : c.argument.data(),
                                  static_cast<int>(c.argument.size()), '\r', answer, &elapsed),
            2);
  EXPECT_STREQ(answer, "+\r");
  auto hold = line.Server().Lock();
  EXPECT_EQ(peer.Received(), c.wire);
}

// 'W' + '.' + 256 x 0xFF = 65413; one more character brings it to 65535 or 65536.
const std::string kHighBytes(256, '\xFF');

// 'X' (88) + "01800" (249) + '.' (46) = 383 = 0x17F. The last two cases test the sum at 16 bits:
// 65535 is written as 0000 and 65536 as 0001.
INSTANTIATE_TEST_SUITE_P(
    Examples, BSLCommandFrame,
    ::testing::Values(TextFrameCase{'g', "", true, "g.0095\r"},
                      TextFrameCase{'X', "01800", false, "X01800.017F\r"},
                      TextFrameCase{'@', "08000", false, "@08000.0166\r"},
                      TextFrameCase{'W', kHighBytes + "z", false, "W" + kHighBytes + "z.0000\r"},
                      TextFrameCase{'W', kHighBytes + "{", false, "W" + kHighBytes + "{.0001\r"}));

// The trailing bool picks five digits (true) or four (false): 0x1800 goes out as 01800 or 1800,
// and two values are written back to back, 8112 then 000A.
TEST(BSLCommandNumericFrame, WritesEachValueWithFourOrFiveDigits) {
  sim::ScriptedPeer peer(AnswerEveryLine("+\r"));
  HostOnLine line(peer);
  line.HandOff();
  char answer[32];
  uint32_t elapsed = 0;
  const uint32_t info = 0x1800;
  const uint32_t pair[] = {0x8112, 0xA};
  EXPECT_EQ(line.host->BSLCommand('X', &info, 1, '\r', answer, &elapsed, true), 2);
  EXPECT_EQ(line.host->BSLCommand('X', &info, 1, '\r', answer, &elapsed, false), 2);
  EXPECT_EQ(line.host->BSLCommand('V', pair, 2, '\r', answer, &elapsed, false), 2);
  auto hold = line.Server().Lock();
  EXPECT_EQ(peer.Received(), "X01800.017F\rX1800.014F\rV8112000A.0221\r");
}

struct AnswerCase {
  std::string answer;
  int textResult;
  int numericResult;
};

class BSLCommandAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The text overload gets "08000" and the numeric one 0x8000; a positive result is the answer's
// length, and the copied answer holds at most its first 20 bytes.
TEST_P(BSLCommandAnswer, IsClassifiedByBothOverloads) {
  const AnswerCase& c = GetParam();
  sim::ScriptedPeer peer(AnswerEveryLine(c.answer));
  HostOnLine line(peer);
  line.HandOff();
  char answer[32];
  uint32_t elapsed = 0;
  const uint32_t address = 0x8000;
  EXPECT_EQ(line.host->BSLCommand('@', "08000", 5, '\r', answer, &elapsed), c.textResult);
  EXPECT_EQ(std::string(answer), c.answer.substr(0, 20));
  EXPECT_EQ(line.host->BSLCommand('X', &address, 1, '\r', answer, &elapsed, true), c.numericResult);
}

// For example "a+\r" is accepted through the "+" in second place and gives its length 3, ";\r" is
// refused as text but accepted as numeric, and "\xC3\r" and "\xF0\r" pass only as text.
INSTANTIATE_TEST_SUITE_P(
    Answers, BSLCommandAnswer,
    ::testing::Values(AnswerCase{"+\r", 2, 2}, AnswerCase{"a+\r", 3, 3}, AnswerCase{"-\r", -1, -1},
                      AnswerCase{"?\r", -1, -1},
                      // a "+" in second place is tested before a refusal in first place
                      AnswerCase{"-+\r", 3, 3}, AnswerCase{"\r", -1, -1}, AnswerCase{"e\r", 2, 2},
                      // "ERROR" outranks "e" for numeric commands only
                      AnswerCase{"eERROR\r", 7, -1}, AnswerCase{"xERROR\r", -1, -1},
                      AnswerCase{"\xC3\r", 2, -1}, AnswerCase{"\xF0\r", 2, -1},
                      AnswerCase{";\r", -1, 2}, AnswerCase{"x\r", -1, -1},
                      // only 20 bytes of an answer are read
                      AnswerCase{"+" + std::string(30, 'k') + "\r", 20, 20}));

// With no answer the command waits at least a second, gives -21 and leaves the answer buffer empty
// instead of "stale".
TEST(BSLCommand, SilentLoaderGivesMinus21AfterTheAnswerWait) {
  sim::ScriptedPeer peer;
  HostOnLine line(peer);
  line.HandOff();
  char answer[32] = "stale";
  uint32_t elapsed = 0;
  const uint32_t start = MsClock();
  EXPECT_EQ(line.host->BSLCommand('@', "08000", 5, '\r', answer, &elapsed), -21);
  EXPECT_STREQ(answer, "");
  EXPECT_GE(elapsed, 1000u);
  EXPECT_LT(MsClock() - start, 5000u);
}

// Before the hand-off both overloads give -21. Once connected, 513 characters or 129 values give
// -11, and a null answer buffer or a null 'X' argument gives -10; none of them writes a byte.
TEST(BSLCommand, RefusesBadArgumentsWithoutTouchingTheLine) {
  sim::ScriptedPeer peer(AnswerEveryLine("+\r"));
  HostOnLine line(peer);
  char answer[32];
  uint32_t elapsed = 0;
  // Not connected yet.
  EXPECT_EQ(line.host->BSLCommand('g', nullptr, 0, '\r', answer, &elapsed), -21);
  const uint32_t one = 0x8000;
  EXPECT_EQ(line.host->BSLCommand('X', &one, 1, '\r', answer, &elapsed, true), -21);

  line.HandOff();
  const std::string longest(512, 'A');
  const std::string tooLong(513, 'A');
  std::vector<uint32_t> values(129, 0x8000);
  EXPECT_EQ(line.host->BSLCommand('W', tooLong.data(), 513, '\r', answer, &elapsed), -11);
  EXPECT_EQ(line.host->BSLCommand('W', longest.data(), 512, '\r', nullptr, &elapsed), -10);
  EXPECT_EQ(line.host->BSLCommand('X', nullptr, 0, '\r', answer, &elapsed), -10);
  EXPECT_EQ(line.host->BSLCommand('V', values.data(), 129, '\r', answer, &elapsed, false), -11);
  // 128 values are allowed, but 640 digits do not fit the command buffer.
  EXPECT_EQ(line.host->BSLCommand('V', values.data(), 128, '\r', answer, &elapsed, true), -11);
  auto hold = line.Server().Lock();
  EXPECT_EQ(peer.Received(), "");
}

TEST(BSLHandOff, BorrowsTheLendersPortAndBuffer) {
  sim::ScriptedPeer peer(AnswerEveryLine("+\r"));
  HostOnLine line(peer);
  // A retry count of 0 asks for the default, and true turns progress reports on.
  line.HandOff(0, true);
  KivoBSLHost& host = *line.host;
  EXPECT_TRUE(host.connected);
  EXPECT_EQ(host.retries, 3u);  // 0 asks for the default
  EXPECT_TRUE(host.reportProgress);
  EXPECT_EQ(host.handle, line.device.handle);
  EXPECT_EQ(host.readBuffer, line.device.readBuffer);
  // The host shares the device's handle, read buffer and port name but does not own the buffer.
  EXPECT_FALSE(host.ownsBuffer);
  EXPECT_STREQ(host.portName, line.device.portName);
  // The port already runs at 9600: asking for it again changes nothing.
  EXPECT_EQ(DSHostBaud(host, 9600), 0);
}

TEST(BSLHandOff, NeedsABufferAndAName) {
  sim::ScriptedPeer peer;
  HostOnLine line(peer);
  char buffer[kReadBufferBytes] = {};
  // A null buffer or a null port name gives -11 and leaves the host unconnected with no handle.
  EXPECT_EQ(line.host->BSLHandOff(5, nullptr, "ttyS0", false, 10), -11);
  EXPECT_EQ(line.host->BSLHandOff(5, buffer, nullptr, false, 10), -11);
  EXPECT_FALSE(line.host->connected);
  EXPECT_EQ(line.host->handle, kNoHandle);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLHandOff called with some NULL parameters"));
}

TEST(BSLRelease, GivesThePortBackOpen) {
  sim::ScriptedPeer peer(AnswerEveryLine("+\r"));
  HostOnLine line(peer);
  line.HandOff();
  // Release drops the host's hold without closing the port: a later disconnect finds nothing and
  // returns 0, commands give -21, and the device still writes "\r" and reads the peer's answer up
  // to its carriage return.
  EXPECT_EQ(line.host->BSLRelease(), 1);
  EXPECT_FALSE(line.host->connected);
  EXPECT_EQ(line.host->handle, kNoHandle);
  EXPECT_EQ(line.host->readBuffer, nullptr);
  EXPECT_EQ(line.host->BSLDisconnect(), 0);

  // The lender still talks on its port.
  int written = 0;
  ASSERT_EQ(DSWrite(line.device, "\r", 1, &written), 1);
  EXPECT_EQ(DSWait(line.device, 1000, '\r'), '\r');
  char answer[32];
  uint32_t elapsed = 0;
  EXPECT_EQ(line.host->BSLCommand('g', nullptr, 0, '\r', answer, &elapsed), -21);
}

// Disconnecting or destroying the engine closes only a port it opened itself; a
// borrowed one stays open for its lender, whose descriptor must stay valid.
TEST(BSLDisconnect, ClosesOnlyAPortTheEngineOpenedItself) {
  struct Case {
    const char* what;
    bool openItself;  // BSLCheck opens the port rather than BSLHandOff borrowing it
    bool destroy;     // the engine is destroyed instead of disconnected
  };
  const Case cases[] = {
      {"borrowed, disconnected", false, false},
      {"borrowed, engine destroyed", false, true},
      {"own, disconnected", true, false},
      {"own, engine destroyed", true, true},
  };
  for (const Case& c : cases) {
    sim::ScriptedPeer peer(AnswerEveryLine("$\r"));
    HostOnLine line(peer);
    const std::string path = line.Server().SlavePath();
    if (c.openItself) {
      // A peer answering "$\r" makes BSLCheck report -81, a loader waiting for a connection, and
      // leaves the host connected on its own port.
      ASSERT_EQ(line.host->BSLCheck(path.c_str(), 9600), -81) << c.what;
    } else {
      line.HandOff();
    }
    ASSERT_TRUE(line.host->connected) << c.what;
    if (c.destroy) {
      // Replacing the host runs the old host's destructor, the path under test in these cases.
      line.host = std::make_unique<KivoBSLHost>(nullptr);
    } else {
      EXPECT_EQ(line.host->BSLDisconnect(), 1) << c.what;
      EXPECT_FALSE(line.host->connected) << c.what;
      EXPECT_EQ(line.host->handle, kNoHandle) << c.what;
      EXPECT_EQ(line.host->readBuffer, nullptr) << c.what;
      // A second disconnect finds nothing connected and returns 0.
      EXPECT_EQ(line.host->BSLDisconnect(), 0) << c.what;
    }
    if (c.openItself) {
      // Closed and unlocked: the device connection can open the line.
      ASSERT_EQ(DSOpen(line.device, path.c_str(), 9600), 1) << c.what;
    }
    // The lender (or the new owner) talks on the line.
    DSFlush(line.device, 1);
    int written = 0;
    ASSERT_EQ(DSWrite(line.device, "\r", 1, &written), 1) << c.what;
    EXPECT_EQ(DSWait(line.device, 1000, '\r'), '\r') << c.what;
  }
}

}  // namespace
}  // namespace kivo::test
