/*
 * Keeps the process-wide clock and the waits built on it. MsClock, SleepFor and RealWaitMs each
 * ask the installed TimeSource first and fall back to steady_clock and real sleeps when none is
 * set. PumpDelay sends long waits through PumpDelayWith, which keeps calling WaitOnce with the
 * time still left until the clock shows the full span has passed. WaitOnce gives each step to the
 * pump hook, or sleeps when there is none. The time source is atomic, while the hook and its
 * context are plain globals set together by SetPumpHook.
 */
#include "transport/timing.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "transport/platform.h"

namespace kivo {
namespace {

// Copied as a pair into a PumpWait by each PumpDelay from its threshold on, so a later SetPumpHook
// affects only later delays.
PumpHook gPumpHook = nullptr;
void* gPumpContext = nullptr;
std::atomic<TimeSource*> gTimeSource{nullptr};

uint32_t SystemClock(void*) {
  return MsClock();
}

// One step of PumpDelay's loop: the clock's wait of `ms`, spent in the hook or asleep.
struct PumpWait {
  PumpHook hook;
  void* context;
};

void WaitOnce(uint32_t ms, void* context) {
  const auto* wait = static_cast<const PumpWait*>(context);
  // The step is turned into real milliseconds first, so a scaled source shortens both the hook's
  // wait and the sleep.
  const uint32_t realMs = static_cast<uint32_t>(RealWaitMs(static_cast<int>(ms)));
  if (wait->hook != nullptr) {
    wait->hook(realMs, wait->context);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(realMs));
  }
}

}  // namespace

TimeSource* SetTimeSource(TimeSource* source) {
  return gTimeSource.exchange(source);
}

uint32_t MsClock() {
  if (TimeSource* source = gTimeSource.load()) return source->NowMs();
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepFor(int64_t us) {
  if (TimeSource* source = gTimeSource.load()) us = source->StartWait(us);
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

int RealWaitMs(int ms) {
  TimeSource* source = gTimeSource.load();
  if (source == nullptr || ms <= 0) return ms;
  const int64_t us = source->StartWait(static_cast<int64_t>(ms) * 1000);
  // Rounds up to whole milliseconds: 1500 real microseconds give 2, and 1 gives 1, so a positive
  // wait never becomes zero.
  return static_cast<int>((us + 999) / 1000);
}

void SetPumpHook(PumpHook hook, void* context) {
  gPumpHook = hook;
  gPumpContext = context;
}

void PumpDelayWith(uint32_t ms, ClockFn clock, PumpHook wait, void* context) {
  const uint32_t start = clock(context);
  uint32_t remaining = ms;
  for (;;) {
    wait(remaining, context);
    // Unsigned subtraction keeps the elapsed time right across a wrap of the clock.
    const uint32_t elapsed = clock(context) - start;
    if (elapsed >= ms) return;
    // Example: ms 200 with the first wait ending after 150 gives remaining 50; a hook that returns
    // early only causes another pass.
    remaining = ms - elapsed;
  }
}

int PumpDelay(uint32_t ms) {
  // Short delays skip the hook entirely, but SleepForMs still goes through the time source.
  if (ms < kPumpThresholdMs) {
    SleepForMs(ms);
    return 0;
  }
  PumpWait wait{gPumpHook, gPumpContext};
  PumpDelayWith(ms, &SystemClock, &WaitOnce, &wait);
  return 0;
}

long UtcOffsetSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTime(now, &local);
  std::tm utc{};
  UtcTime(now, &utc);
  // Keeps mktime from applying daylight saving to the UTC fields; that hour is added back below.
  // At UTC+1 in summer: 3600 + 3600 = 7200.
  utc.tm_isdst = 0;
  // Reading the UTC broken-down time as local time gives "now minus the offset".
  std::time_t utcAsLocal = std::mktime(&utc);
  return static_cast<long>(now - utcAsLocal) + (local.tm_isdst > 0 ? 3600 : 0);
}

}  // namespace kivo
