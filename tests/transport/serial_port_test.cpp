#include "transport/serial_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "sim/pty_server.h"
#include "sim/scripted_peer.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

using sim::PtyServer;
using sim::ReplySink;
using sim::ScriptedPeer;

// A pseudo-terminal line with a scripted peer, and a port record opened on it.
class SerialPortTest : public ::testing::Test {
 protected:
  SerialPortTest() : log_(dir_.File("serial.errors.txt"), kLogTraffic), line_(peer_) {
    port_.log = &log_;
  }
  ~SerialPortTest() override { DSClose(port_); }

  void Open() { ASSERT_EQ(DSOpen(port_, line_.SlavePath().c_str(), 9600), 1); }
  void Answer(std::string reply) {
    auto hold = line_.Lock();
    peer_.SetHandler([reply](std::string_view, ReplySink& out) { out.Write(reply); });
  }
  std::string Read(int max) {
    char buf[4096] = {};
    int count = -1;
    int r = DSRead(port_, buf, max, &count);
    EXPECT_EQ(r, count);
    return std::string(buf, r > 0 ? r : 0);
  }
  int Send(const std::string& text) {
    int written = 0;
    return DSWrite(port_, text.data(), static_cast<int>(text.size()), &written);
  }
  bool Logged(const std::string& s) { return test::LogContains(log_.Path(), s); }

  test::TempDir dir_;
  KivoLog log_;
  ScriptedPeer peer_;
  PtyServer line_;
  SerialPort port_;
};

TEST_F(SerialPortTest, OpensAPseudoTerminalAt9600WhenBaudIsZero) {
  ASSERT_TRUE(line_.Ok());
  ASSERT_EQ(DSOpen(port_, line_.SlavePath().c_str(), 0), 1);
  EXPECT_EQ(port_.baud, 9600u);
  EXPECT_TRUE(port_.ownsBuffer);
  EXPECT_STREQ(DSTag(port_), line_.SlavePath().c_str());
  // A pty has no modem lines: noted at traffic level, and the open goes on.
  EXPECT_TRUE(Logged("DSOpen could not raise DTR and RTS"));
  EXPECT_TRUE(Logged("DSOpen successfully opened and configured comm port at 9600 baud"));
  EXPECT_EQ(DSHostBaud(port_, 9600), 0);
  EXPECT_EQ(DSHostBaud(port_, 115200), 1);
  EXPECT_EQ(port_.baud, 115200u);
}

TEST_F(SerialPortTest, WaitEndsWhenTheTerminatorArrivesAndReadTakesOnlyTheBuffer) {
  Open();
  Answer("OK\r\r>");
  ASSERT_EQ(Send("get -ver\r"), 9);
  EXPECT_EQ(DSWait(port_, 1000, '>'), '>');
  EXPECT_EQ(Read(32), "OK\r\r>");
  EXPECT_FALSE(port_.answerReady);
  auto hold = line_.Lock();
  EXPECT_EQ(peer_.Received(), "get -ver\r");
}

TEST_F(SerialPortTest, TerminatorInsideTheFirstChunkEndsTheWaitAtOnce) {
  Open();
  Answer("abc\rdef");
  Send("x");
  uint32_t start = MsClock();
  EXPECT_EQ(DSWait(port_, 5000, '\r'), 13);
  EXPECT_LT(MsClock() - start, 1000u);
  EXPECT_EQ(Read(32), "abc\rdef");
}

TEST_F(SerialPortTest, SilentLineTimesOutAndReadTriesThePortOnceMore) {
  Open();
  uint32_t start = MsClock();
  EXPECT_EQ(DSWait(port_, 1000, '\r'), 0);
  uint32_t took = MsClock() - start;
  EXPECT_GE(took, 1000u);
  EXPECT_LT(took, 1600u);
  EXPECT_TRUE(Logged("but never found '\r' in"));
  // Nothing buffered and no complete answer: DSRead reads the port again.
  line_.Inject("late");
  EXPECT_EQ(Read(32), "late");
}

TEST_F(SerialPortTest, ReadBufferHoldsAt2047BytesAndTheWaitEndsByTimeOut) {
  Open();
  Answer(std::string(3000, 'x'));
  Send("?");
  EXPECT_EQ(DSWait(port_, 300, '\r'), 0);
  EXPECT_EQ(std::strlen(port_.readBuffer), 2047u);
}

TEST_F(SerialPortTest, ReadOfTwentyFromThirtyBufferedDropsTheRest) {
  Open();
  Answer("0123456789abcdefghijKLMNOPQRS\r");
  Send("?");
  ASSERT_EQ(DSWait(port_, 1000, '\r'), 13);
  EXPECT_EQ(Read(20), "0123456789abcdefghij");
  EXPECT_EQ(port_.readBuffer[0], '\0');
  EXPECT_FALSE(port_.answerReady);
}

TEST_F(SerialPortTest, OpenOfAnOpenRecordClosesTheOldPortFirst) {
  Open();
  int old = port_.handle;
  ASSERT_EQ(DSOpen(port_, line_.SlavePath().c_str(), 9600), 1);
  EXPECT_TRUE(Logged("KivoSerial: DSOpen found port \"" + std::to_string(old) + "\" already open"));
}

TEST_F(SerialPortTest, HeldPortIsRefusedUntilItsOwnerClosesIt) {
  Open();
  SerialPort other;
  other.log = &log_;
  EXPECT_EQ(DSOpen(other, line_.SlavePath().c_str(), 9600), -5);
  EXPECT_TRUE(Logged("KivoSerial: DSOpen failed to open comm port (error 5): the port is in use"));
  EXPECT_EQ(other.handle, kNoHandle);
  EXPECT_EQ(DSClose(port_), 1);
  EXPECT_EQ(DSOpen(other, line_.SlavePath().c_str(), 9600), 1);
  DSClose(other);
}

TEST_F(SerialPortTest, MissingPortGivesMinusTwo) {
  struct Case {
    const char* name;
  } cases[] = {{"/dev/kivo-no-such-port"}, {"ttyKIVO99"}};
  for (const Case& c : cases) {
    EXPECT_EQ(DSOpen(port_, c.name, 9600), -2) << c.name;
    EXPECT_EQ(port_.handle, kNoHandle);
  }
  EXPECT_TRUE(Logged("KivoSerial: DSOpen failed to open comm port (error 2)"));
}

TEST_F(SerialPortTest, OpeningDropsStaleInput) {
  line_.Inject("stale bytes");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Open();
  EXPECT_EQ(DSWait(port_, 200, 's'), 0);
  EXPECT_EQ(port_.readBuffer[0], '\0');
}

TEST_F(SerialPortTest, VanishedLineEndsWaitAndReadPromptly) {
  Open();
  std::thread unplug([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    line_.CloseLine();
  });
  uint32_t start = MsClock();
  EXPECT_EQ(DSWait(port_, 10000, '\r'), -21);
  unplug.join();
  EXPECT_LT(MsClock() - start, 2000u);
  char buf[4];
  int count = 0;
  EXPECT_EQ(DSRead(port_, buf, 4, &count), -21);
  EXPECT_TRUE(Logged("DSWait ReadFile failed"));
}

TEST_F(SerialPortTest, ClosedRecordRefusesEveryOperation) {
  char buf[8];
  int count = 0;
  EXPECT_EQ(DSWrite(port_, "x", 1, &count), -21);
  EXPECT_EQ(DSWait(port_, 100, '\r'), -21);
  EXPECT_EQ(DSRead(port_, buf, 8, &count), -60);
  EXPECT_EQ(DSClose(port_), 0);
  EXPECT_TRUE(Logged("KivoSerial: DSWrite tried to write to a closed port"));
  EXPECT_TRUE(Logged("KivoSerial: DSWait tried to operate on a closed port"));
}

}  // namespace
}  // namespace kivo
