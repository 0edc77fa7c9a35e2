#include "transport/timing.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "transport/platform.h"

namespace kivo {
namespace {

PumpHook gPumpHook = nullptr;
void* gPumpContext = nullptr;

uint32_t SystemClock(void*) {
  return MsClock();
}

void SleepWait(uint32_t maxWaitMs, void*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(maxWaitMs));
}

}  // namespace

uint32_t MsClock() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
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
    remaining = ms - elapsed;
  }
}

int PumpDelay(uint32_t ms) {
  if (ms < kPumpThresholdMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
  }
  if (gPumpHook != nullptr) {
    PumpDelayWith(ms, &SystemClock, gPumpHook, gPumpContext);
  } else {
    PumpDelayWith(ms, &SystemClock, &SleepWait, nullptr);
  }
  return 0;
}

long UtcOffsetSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTime(now, &local);
  std::tm utc{};
  UtcTime(now, &utc);
  utc.tm_isdst = 0;
  // Reading the UTC broken-down time as local time gives "now minus the offset".
  std::time_t utcAsLocal = std::mktime(&utc);
  return static_cast<long>(now - utcAsLocal) + (local.tm_isdst > 0 ? 3600 : 0);
}

}  // namespace kivo
