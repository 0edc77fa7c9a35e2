#include "sim/loader_tap.h"

namespace kivo::sim {

LoaderTap::LoaderTap(SimSensor& sensor, LoaderTapConfig config, SimTap* tap)
    : sensor_(sensor), config_(config), tap_(tap), refuseAfter_(config.refuseAfter) {}

void LoaderTap::PowerCycle() {
  ++powerCycles_;
  first_ = 0;
  sensor_.PowerCycle();
}

void LoaderTap::OnHostBytes(std::string_view bytes, ReplySink& out) {
  SimLoader& loader = sensor_.ResidentLoader();
  const int powerCycles = powerCycles_;
  for (char c : bytes) {
    // A power cycle on the way: the rest of the write reached a sensor still starting.
    if (powerCycles_ != powerCycles) return;
    // "P" at the start of a line is the connect probe, not a frame.
    const bool probe = c == 'P' && first_ == 0;
    const bool frameEnd = c == '\r' && first_ != 0;
    if ((probe || frameEnd) && tap_ != nullptr) {
      const char letter = probe ? 'P' : first_;
      const TapVerdict verdict =
          tap_->Before(TapItem::kLoaderFrame, std::string_view(&letter, 1), out);
      if (verdict == TapVerdict::kLost || powerCycles_ != powerCycles) {
        first_ = 0;
        return;
      }
    }
    if (c != '\r') {
      if (!probe && first_ == 0) first_ = c;
      loader.OnHostBytes(std::string_view(&c, 1), out);
      continue;
    }
    if (first_ != 0 && first_ == config_.delayLetter) out.Pause(config_.delayMs);
    loader.OnHostBytes(std::string_view(&c, 1), out);
    if (first_ != 0 && first_ == config_.refuseLetter && refuseAfter_ > 0 && --refuseAfter_ == 0) {
      loader.RefuseNext(config_.refuseCount, config_.refuseLetter);
    }
    first_ = 0;
  }
}

}  // namespace kivo::sim
