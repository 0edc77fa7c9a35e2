// The stand-in for the sensor firmware "BRN22 1.07": deterministic code-like
// content with the section layout, vectors, length and character sum of the
// image the program embeds, and a self-check descriptor at 0xF600.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "loader/image_text.h"

namespace kivo::tools {

constexpr std::size_t kStandInTextLength = 85440;
constexpr uint64_t kStandInCharacterSum = 4678223;

struct StandInFirmware {
  std::string name;
  std::vector<ImageSection> sections;  // in image-text order
  std::array<uint32_t, 16> vectors{};
  std::string text;  // image text of `sections`
};

// Builds the image. Returns false with a reason in `error` when the result misses
// one of its guarantees (length, character sum, self-check), which would mean the
// generator itself is broken.
bool BuildStandInFirmware(StandInFirmware& firmware, std::string& error);

}  // namespace kivo::tools
