// One command transaction with a device: send a text command, collect one reply.
#pragma once

#include <cstdint>

namespace kivo {

struct KivoSerial;

// Sends `command` unchanged and waits up to `timeoutMs` (plus the extra time-out of
// the options) for `terminator`, retrying up to the context's tries. A reply that
// holds the command text (an echoing line) stops at once; a refusal ("ERROR", "?",
// "Unsupported") is tried again.
//
// `reply` may be null. On success at most *capacity - 1 characters of the reply are
// copied, terminated, and *capacity becomes the copied length; on failure reply[0]
// becomes NUL and *capacity 0. The whole reply stays in context.response.
//
// Returns the bytes received (> 0), -21 when no attempt heard anything, -22 when the
// last attempt heard nothing after a refusal, -31 for an empty answer ("\r\r>", the
// copy is kept), -32 for an echo, -34 for a refusal, or the serial driver's code.
int DeviceCommand(KivoSerial& context, const char* command, char terminator, uint32_t timeoutMs,
                  char* reply, uint32_t* capacity, int32_t* elapsedMs);

}  // namespace kivo
