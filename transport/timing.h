// Millisecond clock, the pumping delay and the UTC offset used by every layer.
#pragma once

#include <cstdint>

namespace kivo {

// Milliseconds from an arbitrary origin; wraps after about 49.7 days.
uint32_t MsClock();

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
