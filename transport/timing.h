// Millisecond clock, the pumping delay and the UTC offset used by every layer.
#pragma once

#include <cstdint>

namespace kivo {

// Where every wait of the engines takes its time from: MsClock, PumpDelay, SleepFor
// and the serial line's waits for input. The programs always run on real time; only
// a test installs another source (tests/clock/test_clock.h), one it can scale so
// that fixed waits meant for real sensors pass quickly against the simulator, or
// step so that a timing case happens exactly when the test says.
class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // This source's milliseconds, wrapping as MsClock does.
  virtual uint32_t NowMs() = 0;
  // A wait of `us` microseconds of this source's time begins: returns how many real
  // microseconds it blocks. A stepped source moves its time on by `us` here.
  virtual int64_t StartWait(int64_t us) = 0;
};

// nullptr puts real time back; returns the source that was in use. Install before
// the threads that wait are started, remove after they have ended.
TimeSource* SetTimeSource(TimeSource* source);

// Milliseconds from an arbitrary origin; wraps after about 49.7 days.
uint32_t MsClock();

// Blocks for `us` microseconds of the clock's time, without dispatching events.
void SleepFor(int64_t us);
inline void SleepForMs(uint32_t ms) {
  SleepFor(static_cast<int64_t>(ms) * 1000);
}

// The real milliseconds a wait for input of `ms` of the clock's time may block
// (rounded up: a scaled wait never shrinks to a mere look).
int RealWaitMs(int ms);

// Waits `ms` milliseconds. Below kPumpThresholdMs it only sleeps. From the
// threshold on it waits through the installed pump hook, so a front end with an
// event loop keeps dispatching events (repaints, the close guard) inside the wait.
// Without a hook (headless front end, engine tests) it sleeps.
constexpr uint32_t kPumpThresholdMs = 170;
int PumpDelay(uint32_t ms);

// The hook waits at most `maxWaitMs` for events, dispatches what is queued and
// returns; it may return early. `context` is passed back unchanged.
using PumpHook = void (*)(uint32_t maxWaitMs, void* context);
void SetPumpHook(PumpHook hook, void* context);

// The waiting loop of PumpDelay with its clock and its wait made explicit, so a
// wrap of the millisecond clock can be tested without waiting 49 days.
using ClockFn = uint32_t (*)(void* context);
void PumpDelayWith(uint32_t ms, ClockFn clock, PumpHook wait, void* context);

// Offset of local time from UTC in seconds, plus 3600 while daylight saving time is in force.
long UtcOffsetSeconds();

}  // namespace kivo
