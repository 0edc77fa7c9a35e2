// What a simulated peer (device, loader, scripted test peer) looks like to the
// line that carries it: it is handed the host's bytes and answers through a sink.
#pragma once

#include <cstdint>
#include <string_view>

namespace kivo::sim {

// Where an endpoint writes its answers. Calls happen on the line's own thread.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Holds the line for a while (a slow device); bytes the host sends meanwhile queue up.
  virtual void Pause(uint32_t ms) = 0;
  // The device switched its line rate (used for pacing only).
  virtual void SetBaud(uint32_t baud) = 0;
};

class SimEndpoint {
 public:
  virtual ~SimEndpoint() = default;
  // Bytes arrive in whatever chunks the line delivers them: endpoints parse a stream.
  virtual void OnHostBytes(std::string_view bytes, ReplySink& out) = 0;

  // False while the peer takes nothing from the line (an adapter that stopped
  // reading): the host's bytes pile up until its writes can go no further.
  virtual bool TakesBytes() const { return true; }
  // A peer that sends unasked (line noise) wants OnTick about every TickMs()
  // milliseconds; 0 means never.
  virtual uint32_t TickMs() const { return 0; }
  virtual void OnTick(ReplySink& /*out*/) {}
};

}  // namespace kivo::sim
