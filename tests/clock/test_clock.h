// Clocks a test puts in place of real time (see TimeSource in transport/timing.h).
// They exist only in the tests' build: the installed programs always run on real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "transport/timing.h"

namespace kivo::test {

// Time that runs `scale` times faster than real time, for every wait of every
// thread: a 1 s settle takes 1/scale s, and the simulator in the same process (or
// on the same scale in its own, see ScaledProgramMain) answers as much sooner.
class ScaledClock : public TimeSource {
 public:
  explicit ScaledClock(int scale);
  uint32_t NowMs() override;
  int64_t StartWait(int64_t us) override;

 private:
  const int scale_;
  const std::chrono::steady_clock::time_point start_;
};

// Time that moves only by the waits: a wait of any length passes at once, having
// moved the clock by its length, so a test knows the clock's reading at each step.
// Every waiting thread moves it, so it suits a test with one waiting thread.
class SteppedClock : public TimeSource {
 public:
  explicit SteppedClock(uint32_t startMs = 1000) : us_(static_cast<int64_t>(startMs) * 1000) {}
  uint32_t NowMs() override { return static_cast<uint32_t>(us_.load() / 1000); }
  int64_t StartWait(int64_t us) override;

 private:
  std::atomic<int64_t> us_;
};

// Installs `clock` for the life of the object; the clock in use before is back
// afterwards. Pass nullptr for real time.
class UseClock {
 public:
  explicit UseClock(TimeSource* clock) : before_(SetTimeSource(clock)) {}
  ~UseClock() { SetTimeSource(before_); }
  UseClock(const UseClock&) = delete;
  UseClock& operator=(const UseClock&) = delete;

 private:
  TimeSource* before_;
};

// The scale of the tests' clock: KIVO_TEST_TIME_SCALE when it holds a number from 1
// to 100, else 10.
int TestTimeScale();

// A program's whole run on a ScaledClock of TestTimeScale(): the test programs'
// main (tests/support/test_main.cpp) and the programs built on the tests' clock.
int ScaledProgramMain(int (*programMain)(int, char**), int argc, char** argv);

}  // namespace kivo::test
