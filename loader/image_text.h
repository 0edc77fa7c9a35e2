// Conversions between image text and bytes. Image text is the in-memory form of
// a firmware image: per section "@", five upper-case hexadecimal address digits,
// then the section's 16-bit words as four digits each, most significant first
// (the little-endian bytes 0x12 0x81 are written "8112"), no separators.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/memory_map.h"

namespace kivo {


struct ImageSection {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// The image text of `sections`. An odd last byte gets 0xFF as its high byte.
std::string EncodeImageText(const std::vector<ImageSection>& sections);

// The sections of a well-formed image text (upper-case digits, whole words, every
// section inside the 20-bit address space), or nothing.
std::optional<std::vector<ImageSection>> DecodeImageText(std::string_view text);

// The arithmetic sum of the character codes of `text`.
uint64_t ImageTextCharacterSum(std::string_view text);

// What flash holds after the image and its vectors (vector i at 0xFFE0 + 2i,
// little-endian) were programmed into erased flash: kAddressSpace bytes,
// 0xFF where nothing was written. Nothing when the text is not well-formed.
std::optional<std::vector<uint8_t>> FlashFromImage(std::string_view text,
                                                   const std::array<uint32_t, 16>& vectors);

}  // namespace kivo
