/*
 * Tests the loader host's attach and check steps against a simulated loader or a scripted peer on
 * a pseudo-terminal, judging each call by its return code, the host's log and the bytes the far
 * end received. Each test builds a HostOnLine around its peer and usually hands the line's open
 * port to the host before calling it; BSLCheck can instead open the port itself by name. Received
 * bytes are read under the server's lock so the line holds still while they are compared.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sim/scripted_peer.h"
#include "sim/sim_loader.h"
#include "tests/loader/host_on_line.h"
#include "transport/timing.h"

namespace kivo::test {
namespace {

using sim::LoaderState;

// Builds a loader config; the default waiting answer "$\r" is what BSLCheck reads as a loader
// waiting for a connection.
sim::SimLoaderConfig Starting(LoaderState state, std::string waitingAnswer = "$\r") {
  sim::SimLoaderConfig config;
  config.initialState = state;
  config.waitingAnswer = std::move(waitingAnswer);
  return config;
}

TEST(BSLAttach, FindsTheLoaderAlreadyActiveAfterOneProbe) {
  sim::SimLoader loader(Starting(LoaderState::kCommandMode));
  HostOnLine line(loader);
  line.HandOff();
  // In command mode the carriage-return probe is answered at once, so attach never sends "P".
  EXPECT_EQ(line.host->BSLAttach(), 1);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLAttach found the KivoBSL already active"));
  auto hold = line.Server().Lock();
  EXPECT_EQ(loader.Received(), "\r");  // no "P"
}

TEST(BSLAttach, ConnectsOnTheThirdTry) {
  sim::SimLoader loader(Starting(LoaderState::kWaitingForConnection));
  // The first two "P" requests are refused, so attach succeeds on its third try, which the
  // received "\rP\rP\rP" shows.
  loader.RefuseNext(2, 'P');
  HostOnLine line(loader);
  line.HandOff();
  EXPECT_EQ(line.host->BSLAttach(), 1);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLAttach successful (3 tries)"));
  auto hold = line.Server().Lock();
  EXPECT_EQ(loader.Received(), "\rP\rP\rP");
  EXPECT_EQ(loader.State(), LoaderState::kCommandMode);
}

TEST(BSLAttach, GivesUpOnASilentLine) {
  sim::ScriptedPeer peer;
  HostOnLine line(peer);
  // Two tries against a peer that never answers give -110, end within ten seconds and send exactly
  // two probe pairs.
  line.HandOff(2);
  const uint32_t start = MsClock();
  EXPECT_EQ(line.host->BSLAttach(), -110);
  EXPECT_LT(MsClock() - start, 10000u);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLAttach failed with error -110"));
  auto hold = line.Server().Lock();
  EXPECT_EQ(peer.Received(), "\rP\rP");
}

TEST(BSLAttach, WithoutTriesSendsNothing) {
  sim::ScriptedPeer peer;
  HostOnLine line(peer);
  line.HandOff();
  // Zero tries is refused with -22 before any byte goes out.
  line.host->retries = 0;
  EXPECT_EQ(line.host->BSLAttach(), -22);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLAttach failed with error -22"));
  auto hold = line.Server().Lock();
  EXPECT_EQ(peer.Received(), "");
}

struct CheckCase {
  LoaderState state;
  std::string waitingAnswer;
  bool openItself;  // no hand-off: BSLCheck opens the named port
  int result;
  std::string logged;
};

class BSLCheckStates : public ::testing::TestWithParam<CheckCase> {};

TEST_P(BSLCheckStates, AreToldApartByTheAnswerToACarriageReturn) {
  const CheckCase& c = GetParam();
  sim::SimLoader loader(Starting(c.state, c.waitingAnswer));
  HostOnLine line(loader);
  // Without a hand-off the host opens the named port itself; either way only one carriage return
  // goes out, and the host stays connected even on -21.
  if (!c.openItself) line.HandOff();
  EXPECT_EQ(line.host->BSLCheck(line.Server().SlavePath().c_str(), 9600), c.result);
  EXPECT_TRUE(line.host->connected);
  EXPECT_TRUE(line.Logged("KivoBSL: " + c.logged));
  {
    auto hold = line.Server().Lock();
    EXPECT_EQ(loader.Received(), "\r");
  }
  // Disconnect closes the port the host opened itself and leaves no handle.
  if (c.openItself) {
    EXPECT_EQ(line.host->BSLDisconnect(), 1);
    EXPECT_FALSE(line.host->connected);
    EXPECT_EQ(line.host->handle, kNoHandle);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, BSLCheckStates,
    ::testing::Values(CheckCase{LoaderState::kWaitingForConnection, "$\r", true, -81,
                                "BSLCheck found the KivoBSL waiting for a connection"},
                      // "?" is looked for first
                      CheckCase{LoaderState::kWaitingForConnection, "$?\r", false, -80,
                                "BSLCheck found the KivoBSL already active"},
                      CheckCase{LoaderState::kNotRunning, "", false, -21,
                                "BSLCheck didn't get a response from the KivoBSL"}));

TEST(BSLCheck, ReportsAPortThatCannotBeOpenedAndHoldsNothing) {
  struct Case {
    bool onTheLine;
    uint32_t baud;
    int result;
  };
  // A missing path gives -2, and the pseudo-terminal opens but refuses 12345 baud with -EINVAL;
  // both leave the host unconnected with no handle.
  const Case cases[] = {
      {false, 9600, -2},       // no such port
      {true, 12345, -EINVAL},  // the port opens, then refuses the rate
  };
  for (const Case& c : cases) {
    sim::ScriptedPeer peer;
    HostOnLine line(peer);
    const std::string path = c.onTheLine ? line.Server().SlavePath() : "/nonexistent/kivo-port";
    EXPECT_EQ(line.host->BSLCheck(path.c_str(), c.baud), c.result) << path;
    EXPECT_FALSE(line.host->connected);
    EXPECT_EQ(line.host->handle, kNoHandle) << path;
    EXPECT_TRUE(line.Logged("KivoBSL: BSLCheck received error while opening serial port (" +
                            std::to_string(c.result) + ")"));
    // The failed attempt leaves the line free for the device connection.
    if (c.onTheLine) line.HandOff();
  }
}

}  // namespace
}  // namespace kivo::test
