// Triggers: something happens to the simulated sensor or device at the moment the
// host sends a chosen thing for the K-th time, so a test can interrupt an update
// at an exact point. Given as "TRIGGER=ACTION":
//
//   frame:L@K    the K-th loader frame with command letter L ("X" erase, "@" address,
//                "W" data, "V" vectors, "g" version), or with L "P" the K-th
//                connect probe
//   sdi:TEXT@K   the K-th pass-through command that starts with TEXT ("?X4!", "?X5",
//                "?B!", "0A")
//   dev:LINE@K   the K-th command line LINE at the device's prompt ("get -batt")
//   ctl:C@K      the K-th control character C ("[", "]", "`", "|")
//
// "@K" may be left out (K = 1); K counts from the simulator's start, so a trigger
// acts once. Actions:
//
//   power-cycle         the sensor restarts at that moment, as on SIGHUP; a command
//                       or frame meant for it is lost (device lines and control
//                       characters are still carried out by the device)
//   silence             the sensor's loader stops answering from then on (this
//                       frame included) until a power cycle
//   notify              writes the line "hit TRIGGER" (TRIGGER as given), then
//                       holds the answer for the hold time, so whoever watches can
//                       act while the host waits for it
//   device-power-cycle  the device restarts (prompt, 9600 baud) and with it the
//                       sensor; the item and the rest of its write are lost
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_tap.h"

namespace kivo::sim {

enum class TriggerAction { kPowerCycle, kSilence, kNotify, kDevicePowerCycle };

struct Trigger {
  std::string given;  // the trigger as given, "frame:X@3" (what "hit" repeats)
  TapItem item = TapItem::kLoaderFrame;
  std::string match;  // the letter, the prefix, the line or the character
  int occurrence = 1;
  TriggerAction action = TriggerAction::kNotify;
};

// Parses "TRIGGER=ACTION"; nullopt with the reason in `error`.
std::optional<Trigger> ParseTrigger(std::string_view text, std::string* error);

class SimTriggers : public SimTap {
 public:
  struct Actions {
    std::function<void()> powerCycleSensor;
    std::function<void()> silenceLoader;
    std::function<void()> powerCycleDevice;
    std::function<void(const std::string& line)> announce;  // one line, no "\n"
  };

  SimTriggers(std::vector<Trigger> triggers, uint32_t holdMs, Actions actions);

  TapVerdict Before(TapItem item, std::string_view text, ReplySink& out) override;

 private:
  struct Armed {
    Trigger trigger;
    int seen = 0;
  };
  bool Fire(const Trigger& trigger, TapItem item, ReplySink& out);

  std::vector<Armed> armed_;
  uint32_t holdMs_;
  Actions actions_;
};

}  // namespace kivo::sim
