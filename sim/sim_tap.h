// A tap on the simulated line: it sees each thing the host sends, as the device or
// the sensor's loader is about to take it in, and may step in (hold the line,
// restart the sensor or the device) before that thing is carried out.
//
// Called on the line's thread under PtyServer::Lock(), like the peers themselves.
#pragma once

#include <string_view>

#include "sim/sim_endpoint.h"

namespace kivo::sim {

enum class TapItem {
  kDeviceLine,   // a command line at the device's prompt, without its "\r" ("get -batt")
  kControl,      // a control character the device acts on ("[", "]", "`", "|")
  kSdiCommand,   // a pass-through command, with its "!" ("?X4!")
  kLoaderFrame,  // a frame across the loader bridge, by its command letter ("X"), or
                 // the connect probe "P"
};

enum class TapVerdict {
  kCarryOut,  // the item goes on as usual
  kLost,      // the item never reaches its receiver: it was switched off meanwhile
};

class SimTap {
 public:
  virtual ~SimTap() = default;
  // `out` is where the item's answer would go: Pause on it holds that answer back.
  virtual TapVerdict Before(TapItem item, std::string_view text, ReplySink& out) = 0;
};

}  // namespace kivo::sim
