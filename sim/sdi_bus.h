// The SDI-12 bus behind the simulated communication device: where the sensor hangs.
// The device hands it each pass-through command, the breaks, and the bytes of the
// loader bridge. A simulated sensor implements it.
//
// Called on the line's thread under PtyServer::Lock(), like the device itself.
#pragma once

#include <string>
#include <string_view>

#include "sim/sim_endpoint.h"

namespace kivo::sim {

class SdiBus {
 public:
  virtual ~SdiBus() = default;
  // One command as the host wrote it, up to and including its "!" (e.g. "?I!").
  // Returns the sensor's answer line exactly as it goes back to the host (normally
  // ending in "\r\n"), or an empty string when nobody answers.
  virtual std::string Command(std::string_view commandUpToBang) = 0;
  // A break on the bus ("|" in pass-through): wakes the sensor; nothing comes back.
  virtual void Break() = 0;
  // The attached sensor's bootstrap loader, which the "]" bridge connects to; null
  // when there is none (bridged bytes are then dropped).
  virtual SimEndpoint* Loader() = 0;
  // The bus lost its power for a moment (the device was switched off and on, or the
  // sensor was unplugged): whatever hangs on it restarts.
  virtual void PowerCycle() {}
};

// A bus with no sensor on it: silence, and no loader.
class EmptySdiBus : public SdiBus {
 public:
  std::string Command(std::string_view) override { return {}; }
  void Break() override {}
  SimEndpoint* Loader() override { return nullptr; }
};

}  // namespace kivo::sim
