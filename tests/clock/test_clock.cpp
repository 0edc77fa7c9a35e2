#include "tests/clock/test_clock.h"

#include <cstdlib>
#include <string>

namespace kivo::test {

ScaledClock::ScaledClock(int scale)
    : scale_(scale < 1 ? 1 : scale), start_(std::chrono::steady_clock::now()) {}

uint32_t ScaledClock::NowMs() {
  const auto real = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start_);
  // Starts well away from 0, as a real clock's reading does.
  return static_cast<uint32_t>(100000 + real.count() * scale_ / 1000);
}

int64_t ScaledClock::StartWait(int64_t us) {
  return us <= 0 ? 0 : (us + scale_ - 1) / scale_;
}

int64_t SteppedClock::StartWait(int64_t us) {
  if (us > 0) us_ += us;
  return 0;
}

int TestTimeScale() {
  const char* text = std::getenv("KIVO_TEST_TIME_SCALE");
  if (text == nullptr) return 10;
  char* end = nullptr;
  const long scale = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && scale >= 1 && scale <= 100 ? static_cast<int>(scale) : 10;
}

int ScaledProgramMain(int (*programMain)(int, char**), int argc, char** argv) {
  // Never destroyed: threads the program leaves behind at exit may still read it.
  static ScaledClock* clock = new ScaledClock(TestTimeScale());
  SetTimeSource(clock);
  return programMain(argc, argv);
}

}  // namespace kivo::test
