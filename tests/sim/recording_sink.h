// A ReplySink that records everything a simulated peer did to the line, in order:
// "W:<bytes>" for a write, "B:<baud>" for a rate change, "P:<ms>" for a pause.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/sim_endpoint.h"

namespace kivo::sim {

using Events = std::vector<std::string>;

class RecordingSink : public ReplySink {
 public:
  void Write(std::string_view bytes) override { events.push_back("W:" + std::string(bytes)); }
  void Pause(uint32_t ms) override { events.push_back("P:" + std::to_string(ms)); }
  void SetBaud(uint32_t baud) override { events.push_back("B:" + std::to_string(baud)); }
  Events Take() { return std::exchange(events, {}); }
  Events events;
};

}  // namespace kivo::sim
