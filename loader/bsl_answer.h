// How the host judges the loader's answer to one framed command, apart from the
// exchange that brought it.
#pragma once

namespace kivo {

// What one framed exchange brought besides the answer's bytes.
struct BSLExchange {
  int received = 0;     // answer bytes delivered
  int lastSerial = 0;   // result of the last serial call made
  int provisional = 0;  // negative when the exchange itself failed
};

// The command's result from its answer (`x.received` bytes at `answer`, followed by
// a NUL): the byte count when the loader took the command, -1 when it refused it or
// the answer is not understood, or the exchange's own failure. `numeric` selects the
// rules of commands with numeric arguments.
int BSLClassifyAnswer(const BSLExchange& x, const char* answer, bool numeric);

}  // namespace kivo
