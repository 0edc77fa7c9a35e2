// The loader answer classification: whatever answer bytes and serial results an
// exchange ends with, the command's result is the answer's length, -1, or the
// exchange's own failure.
#include <algorithm>
#include <cstring>
#include <string>

#include "loader/bsl_answer.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kivo;
  if (size < 3) return 0;
  // As an exchange delivers it: at most 20 answer bytes, NUL-terminated after them.
  constexpr int kAnswerBytes = 20;
  const int received = static_cast<int>(std::min<std::size_t>(size - 3, kAnswerBytes));
  char answer[kAnswerBytes + 1] = {};
  std::memcpy(answer, data + 3, static_cast<std::size_t>(received));
  answer[received] = '\0';
  // The serial results an exchange can end with.
  constexpr int kSerial[] = {-60, -21, -11, 0, 1, 13, 20};
  BSLExchange x;
  x.received = received;
  x.lastSerial = kSerial[data[0] % (sizeof kSerial / sizeof kSerial[0])];
  x.provisional = kSerial[data[1] % (sizeof kSerial / sizeof kSerial[0])];
  if (x.received == 0 && x.provisional >= 0) x.provisional = -21;
  const bool numeric = (data[2] & 1) != 0;

  const int result = BSLClassifyAnswer(x, answer, numeric);
  KIVO_FUZZ_CHECK(result == received || result == -1 || result == x.provisional);
  if (result > 0) KIVO_FUZZ_CHECK(received > 0);
  return 0;
}
