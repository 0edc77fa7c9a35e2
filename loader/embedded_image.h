// The firmware image compiled into the program, in image-text form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivo {

struct EmbeddedImage {
  const char* name;            // display name, e.g. "BRN22 1.07"
  const char* text;            // image text, NUL-terminated
  std::size_t length;          // characters of text
  uint32_t vectors[16];        // words for 0xFFE0, 0xFFE2, ... 0xFFFE
  std::size_t expectedLength;  // the guard constants the constructor checks
  uint32_t expectedSum;
};

// The image built into this program ("BRN22 1.07", version 107).
const EmbeddedImage& EmbeddedFirmware();
constexpr int32_t kEmbeddedImageVersion = 107;

}  // namespace kivo
