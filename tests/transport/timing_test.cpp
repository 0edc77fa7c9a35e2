#include "transport/timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo {
namespace {

// A fake clock that advances by a fixed step at every wait.
struct FakeTime {
  uint32_t now;
  uint32_t step;
  std::vector<uint32_t> waits;
};

uint32_t ReadFake(void* context) {
  return static_cast<FakeTime*>(context)->now;
}
void WaitFake(uint32_t maxWaitMs, void* context) {
  auto* t = static_cast<FakeTime*>(context);
  t->waits.push_back(maxWaitMs);
  t->now += t->step;
}

TEST(PumpDelayTest, ClockWrapDoesNotEndTheDelayEarly) {
  struct Case {
    uint32_t start;
    uint32_t step;
    uint32_t ms;
  } cases[] = {
      {4294967295u - 100, 50, 500},  // wraps half-way through
      {4294967295u, 1, 200},         // wraps on the first tick
      {0, 100, 1000},                // no wrap
  };
  for (const Case& c : cases) {
    FakeTime t{c.start, c.step, {}};
    PumpDelayWith(c.ms, &ReadFake, &WaitFake, &t);
    const uint32_t elapsed = t.now - c.start;
    EXPECT_GE(elapsed, c.ms) << "start " << c.start;
    EXPECT_LT(elapsed, c.ms + c.step) << "start " << c.start;
    // Each wait asks for no more than what is left.
    EXPECT_EQ(t.waits.front(), c.ms);
    EXPECT_EQ(t.waits.back(), c.ms - (elapsed - c.step));
  }
}

int gHookCalls = 0;
void CountingHook(uint32_t maxWaitMs, void*) {
  ++gHookCalls;
  PumpDelay(maxWaitMs < 160 ? maxWaitMs : 160);  // a short plain sleep, as an event wait would
}

TEST(PumpDelayTest, DispatchesThroughTheHookOnlyFrom170Ms) {
  SetPumpHook(&CountingHook, nullptr);
  gHookCalls = 0;
  PumpDelay(100);
  EXPECT_EQ(gHookCalls, 0);
  PumpDelay(169);
  EXPECT_EQ(gHookCalls, 0);
  uint32_t start = MsClock();
  PumpDelay(170);
  EXPECT_GE(gHookCalls, 1);
  EXPECT_GE(MsClock() - start, 170u);
  SetPumpHook(nullptr, nullptr);
}

TEST(UtcOffsetTest, MatchesTheLocalZone) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The C library's zone: seconds west of UTC, plus the hour of daylight saving time.
  localtime_s(&local, &now);
  _tzset();
  const long west = _timezone;
  EXPECT_EQ(UtcOffsetSeconds(), -west + (local.tm_isdst > 0 ? 3600 : 0));
#else
  localtime_r(&now, &local);
  EXPECT_EQ(UtcOffsetSeconds(), local.tm_gmtoff);
#endif
}

}  // namespace
}  // namespace kivo
