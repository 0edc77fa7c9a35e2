/*
 * Parses "TRIGGER=ACTION" text into Trigger records and plays them back as a tap on the simulated
 * line. ParseTrigger reads the action after the last "=", picks the item kind by prefix, and
 * strips an optional trailing "@K" count. SimTriggers keeps one seen-counter per trigger. Before
 * is handed every item the host sends and counts each trigger's matches. On exactly the K-th match
 * it calls Fire, which runs the action through the Actions callbacks and reports whether the item
 * is lost; Before turns that into the verdict.
 */
#include "sim/sim_triggers.h"

#include <cstdlib>

namespace kivo::sim {
namespace {

struct Kind {
  const char* prefix;
  TapItem item;
  bool oneCharacter;
};
// oneCharacter marks the kinds whose match must be exactly one character: a frame's command letter
// or a control character.
constexpr Kind kKinds[] = {{"frame:", TapItem::kLoaderFrame, true},
                           {"sdi:", TapItem::kSdiCommand, false},
                           {"dev:", TapItem::kDeviceLine, false},
                           {"ctl:", TapItem::kControl, true}};

struct ActionName {
  const char* name;
  TriggerAction action;
};
constexpr ActionName kActions[] = {{"power-cycle", TriggerAction::kPowerCycle},
                                   {"silence", TriggerAction::kSilence},
                                   {"notify", TriggerAction::kNotify},
                                   {"device-power-cycle", TriggerAction::kDevicePowerCycle}};

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool Matches(const Trigger& trigger, TapItem item, std::string_view text) {
  if (trigger.item != item) return false;
  // Pass-through commands match by prefix, so "sdi:?X5" also counts "?X5!" and any longer command.
  // Every other kind must equal the text exactly.
  if (item == TapItem::kSdiCommand) return text.substr(0, trigger.match.size()) == trigger.match;
  return text == trigger.match;
}

// Whether the item, meant for the sensor, never reaches it once the sensor restarted.
bool GoesToTheSensor(TapItem item) {
  return item == TapItem::kSdiCommand || item == TapItem::kLoaderFrame;
}

}  // namespace

std::optional<Trigger> ParseTrigger(std::string_view text, std::string* error) {
  // The last "=" splits the text, so a device line may contain "=": "dev:set a=1=notify" gives the
  // trigger "dev:set a=1" with the action notify.
  const std::size_t equals = text.rfind('=');
  if (equals == std::string_view::npos) {
    *error = "\"" + std::string(text) + "\" is not TRIGGER=ACTION";
    return std::nullopt;
  }
  Trigger trigger;
  trigger.given = std::string(text.substr(0, equals));
  const std::string_view actionName = text.substr(equals + 1);
  bool known = false;
  for (const ActionName& a : kActions) {
    if (actionName == a.name) {
      trigger.action = a.action;
      known = true;
    }
  }
  if (!known) {
    *error = "unknown action \"" + std::string(actionName) +
             "\" (power-cycle, silence, notify, device-power-cycle)";
    return std::nullopt;
  }
  const Kind* kind = nullptr;
  std::string_view rest;
  for (const Kind& k : kKinds) {
    const std::string_view prefix = k.prefix;
    // The four prefixes differ, so at most one kind matches; none matching is reported below.
    if (std::string_view(trigger.given).substr(0, prefix.size()) == prefix) {
      kind = &k;
      rest = std::string_view(trigger.given).substr(prefix.size());
    }
  }
  if (kind == nullptr) {
    *error = "unknown trigger \"" + trigger.given + "\" (frame:, sdi:, dev:, ctl:)";
    return std::nullopt;
  }
  trigger.item = kind->item;
  // "@K" only where digits follow the last "@" and something stands before it:
  // "frame:@" and "frame:@@2" name the address frame.
  const std::size_t at = rest.rfind('@');
  // "sdi:?X4!@2" gives the match "?X4!" and the occurrence 2. For "frame:X@", nothing follows the
  // "@", so the "@" stays in the match and the one-character rule rejects it.
  if (at != std::string_view::npos && at > 0 && AllDigits(rest.substr(at + 1))) {
    trigger.occurrence = std::atoi(std::string(rest.substr(at + 1)).c_str());
    rest = rest.substr(0, at);
  }
  trigger.match = std::string(rest);
  // Only an explicit "@0" (or "@00" and so on) reaches this, since a missing count leaves the
  // default of 1.
  if (trigger.occurrence < 1) {
    *error = "\"" + trigger.given + "\": K counts from 1";
    return std::nullopt;
  }
  // An empty match comes from "sdi:" or "dev:@3", where nothing is left once the prefix and count
  // are stripped.
  if (trigger.match.empty() || (kind->oneCharacter && trigger.match.size() != 1)) {
    *error = "\"" + trigger.given +
             "\": " + (kind->oneCharacter ? "needs one character" : "needs a text");
    return std::nullopt;
  }
  return trigger;
}

SimTriggers::SimTriggers(std::vector<Trigger> triggers, uint32_t holdMs, Actions actions)
    : holdMs_(holdMs), actions_(std::move(actions)) {
  // Every trigger starts with no matches seen, so counts run from the simulator's start.
  for (Trigger& t : triggers) armed_.push_back(Armed{std::move(t), 0});
}

TapVerdict SimTriggers::Before(TapItem item, std::string_view text, ReplySink& out) {
  TapVerdict verdict = TapVerdict::kCarryOut;
  for (Armed& a : armed_) {
    // Because of the short-circuit, seen grows only on a match. With "frame:X@3", the third X
    // frame fires; from the fourth on, seen passes 3 and never equals it again, so each trigger
    // fires at most once.
    if (!Matches(a.trigger, item, text) || ++a.seen != a.trigger.occurrence) continue;
    if (Fire(a.trigger, item, out)) verdict = TapVerdict::kLost;
    // Later triggers in the list neither count nor fire for this item, since the device restart
    // drops it. Triggers earlier in the list have already counted it.
    if (a.trigger.action == TriggerAction::kDevicePowerCycle) break;  // nothing more arrived
  }
  return verdict;
}

// Returns whether the item is lost.
bool SimTriggers::Fire(const Trigger& trigger, TapItem item, ReplySink& out) {
  switch (trigger.action) {
    case TriggerAction::kPowerCycle:
      if (actions_.powerCycleSensor) actions_.powerCycleSensor();
      // After a sensor restart, device lines and control characters still go on; only sensor-bound
      // items are reported lost.
      return GoesToTheSensor(item);
    case TriggerAction::kSilence:
      if (actions_.silenceLoader) actions_.silenceLoader();
      return false;
    case TriggerAction::kNotify:
      if (actions_.announce) actions_.announce("hit " + trigger.given);
      // Holding `out` delays this item's answer by the hold time, which gives a watcher that read
      // the announced line time to act.
      out.Pause(holdMs_);
      return false;
    case TriggerAction::kDevicePowerCycle:
      if (actions_.powerCycleDevice) actions_.powerCycleDevice();
      return true;
  }
  return false;
}

}  // namespace kivo::sim
