#include "transport/serial_port.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "sim/pty_server.h"
#include "sim/scripted_peer.h"
#include "tests/clock/test_clock.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

using sim::PtyServer;
using sim::ReplySink;
using sim::ScriptedPeer;

// Room for a loaded machine or a sanitizer build: a wait that should end at its
// time-out may end this much later and still pass; a hang never does.
constexpr uint32_t kGenerousMs = 3000;

// A pseudo-terminal line with a scripted peer, and a port record opened on it. The
// driver's own timing is tested on real time.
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

  test::UseClock realTime_{nullptr};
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
  EXPECT_LT(MsClock() - start, 5000u);  // ended before its time-out
  EXPECT_EQ(Read(32), "abc\rdef");
}

TEST_F(SerialPortTest, SilentLineTimesOutAndReadTriesThePortOnceMore) {
  Open();
  uint32_t start = MsClock();
  EXPECT_EQ(DSWait(port_, 1000, '\r'), 0);
  uint32_t took = MsClock() - start;
  EXPECT_GE(took, 1000u);
  EXPECT_LT(took, 1000u + kGenerousMs);
  EXPECT_TRUE(Logged("but never found '\r' in"));
  // Nothing buffered and no complete answer: DSRead reads the port again.
  line_.Inject("late");
  EXPECT_EQ(Read(32), "late");
}

// A line that sends a byte every 50 ms and never the terminator: each wait still
// ends at its time-out (it once read on until the 2047-byte buffer was full).
TEST_F(SerialPortTest, BabblingLineEndsTheWaitAtItsTimeOut) {
  Open();
  std::atomic<bool> babbling{true};
  std::thread babbler([&] {
    while (babbling) {
      line_.Inject("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (uint32_t timeoutMs : {500u, 1500u}) {
    const uint32_t start = MsClock();
    EXPECT_EQ(DSWait(port_, timeoutMs, '\r'), 0) << timeoutMs;
    const uint32_t took = MsClock() - start;
    EXPECT_GE(took, timeoutMs);
    EXPECT_LT(took, timeoutMs + kGenerousMs);
    // What came meanwhile is kept for DSRead.
    EXPECT_GT(std::strlen(port_.readBuffer), 0u);
    EXPECT_EQ(std::string(port_.readBuffer).find_first_not_of('x'), std::string::npos);
  }
  babbling = false;
  babbler.join();
  EXPECT_TRUE(Logged("but never found '\r' in"));
}

// The terminator arriving late in the wait, after a stream of other bytes, is
// still found: the time-out cuts the wait short, never the answer.
TEST_F(SerialPortTest, TerminatorArrivingLateInTheWaitIsFound) {
  Open();
  const uint32_t timeoutMs = 3000;
  const uint32_t start = MsClock();
  std::thread peer([&] {
    while (MsClock() - start < timeoutMs - 500) {
      line_.Inject("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    line_.Inject("\r");
  });
  EXPECT_EQ(DSWait(port_, timeoutMs, '\r'), 13);
  const uint32_t took = MsClock() - start;
  peer.join();
  EXPECT_GE(took, timeoutMs - 500);
  const std::string text = Read(4096);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\r');
}

// A terminator that reaches the line only when the time is up is still taken by
// the wait's last look. On a silent line an 800 ms wait reads for 600 ms and then
// rests (pumping) up to its time-out; on a stepped clock the peer answers exactly
// when that rest has brought the clock to the time-out.
TEST_F(SerialPortTest, TerminatorArrivingAtTheTimeOutIsFound) {
  test::SteppedClock clock;
  test::UseClock stepped(&clock);
  Open();
  struct Hook {
    PtyServer* line;
    int fd;
    uint32_t deadline;
    uint32_t answeredAt = 0;
  } hook{&line_, port_.handle, MsClock() + 800};
  SetPumpHook(
      [](uint32_t, void* context) {
        auto* h = static_cast<Hook*>(context);
        if (h->answeredAt != 0 || MsClock() < h->deadline) return;
        h->answeredAt = MsClock();
        // The rest ends only once the host's side of the line has the byte.
        h->line->Inject(">");
        pollfd p{h->fd, POLLIN, 0};
        poll(&p, 1, 5000);
      },
      &hook);
  const int result = DSWait(port_, 800, '>');
  SetPumpHook(nullptr, nullptr);
  EXPECT_EQ(hook.answeredAt, hook.deadline);
  EXPECT_EQ(result, '>');
}

TEST_F(SerialPortTest, ReadBufferHoldsAt2047BytesAndTheWaitEndsByTimeOut) {
  Open();
  Answer(std::string(3000, 'x'));
  Send("?");
  EXPECT_EQ(DSWait(port_, 300, '\r'), 0);
  EXPECT_EQ(std::strlen(port_.readBuffer), 2047u);
}

// A peer that stops taking bytes: writes go on until the line is full, then the
// write that cannot finish gives up after its 10 ms per byte plus 100 ms.
TEST_F(SerialPortTest, WriteToALineThatStopsReadingTimesOut) {
  Open();
  {
    auto hold = line_.Lock();
    peer_.SetTakesBytes(false);
  }
  const std::string chunk(100, 'w');  // its time-out: 1100 ms
  int result = 0;
  int written = 0;
  uint32_t took = 0;
  long total = 0;
  while (total < 16L * 1024 * 1024) {
    const uint32_t start = MsClock();
    result = DSWrite(port_, chunk.data(), static_cast<int>(chunk.size()), &written);
    took = MsClock() - start;
    total += written;
    if (result != static_cast<int>(chunk.size())) break;
  }
  EXPECT_EQ(result, -21);
  EXPECT_LT(written, 100);
  EXPECT_GE(took, 1100u);
  EXPECT_LT(took, 1100u + kGenerousMs);
  EXPECT_TRUE(
      Logged("DSWrite timed out: the line took " + std::to_string(written) + " of 100 bytes"));
  // Once the peer reads again, so does the line.
  {
    auto hold = line_.Lock();
    peer_.SetTakesBytes(true);
  }
  EXPECT_EQ(Send("more"), 4);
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

// udev names USB adapters by long /dev/serial/by-id paths: the whole path opens,
// and only the record's name (the log tag) is cut to 64 characters.
TEST_F(SerialPortTest, LongPathOpensAndOnlyTheTagIsCut) {
  namespace fs = std::filesystem;
  const std::string folder = dir_.File("usb-Vazavad_TRV_USB_Serial_Adapter_0123456789ABCDEF-if00");
  fs::create_directories(folder);
  const std::string path = folder + "/port0-at-the-end-of-a-long-by-id-name";
  fs::create_symlink(line_.SlavePath(), path);
  ASSERT_GT(path.size(), 90u);

  ASSERT_EQ(DSOpen(port_, path.c_str(), 9600), 1);
  EXPECT_EQ(std::string(DSTag(port_)), path.substr(0, kPortNameChars));
  Answer("OK\r>");
  ASSERT_EQ(Send("get -ver\r"), 9);
  EXPECT_EQ(DSWait(port_, 2000, '>'), '>');
  EXPECT_EQ(Read(32), "OK\r>");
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
  EXPECT_LT(MsClock() - start, 10000u);  // ended before its time-out
  char buf[4];
  int count = 0;
  EXPECT_EQ(DSRead(port_, buf, 4, &count), -21);
  EXPECT_TRUE(Logged("DSWait ReadFile failed"));
}

// Negative sizes are refused with a clear error and take nothing from the buffer.
TEST_F(SerialPortTest, NegativeSizesAreRefused) {
  Open();
  Answer("kept\r");
  Send("?");
  ASSERT_EQ(DSWait(port_, 1000, '\r'), 13);
  char buf[8] = {};
  int count = 7;
  EXPECT_EQ(DSRead(port_, buf, -1, &count), -11);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(Logged("DSRead refused to read -1 bytes"));
  int written = 7;
  EXPECT_EQ(DSWrite(port_, "x", -5, &written), -11);
  EXPECT_EQ(written, 0);
  EXPECT_TRUE(Logged("DSWrite refused to write -5 bytes"));
  EXPECT_EQ(Read(32), "kept\r");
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
