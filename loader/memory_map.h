// Where things live in a sensor's 20-bit address space, as the loader engine, the
// image checks and the TI-Text reader all see it.
#pragma once

#include <cstdint>

namespace kivo {

constexpr uint32_t kAddressSpace = 0x100000;  // 20-bit byte addresses

// The sensor's loader occupies 0xFA00..0xFFBF; 0xFFC0..0xFFFF holds the interrupt
// vectors, which an image may always fill, wherever the flash of its target lies.
constexpr uint32_t kLoaderOwnAreaFirst = 0x0FA00;
constexpr uint32_t kLoaderOwnAreaLast = 0x0FFBF;
constexpr uint32_t kVectorAreaFirst = 0x0FFC0;
constexpr uint32_t kVectorAreaLast = 0x0FFFF;
// The sixteen vectors the loader's "V" command takes, one word each.
constexpr uint32_t kVectorTableAddress = 0x0FFE0;

}  // namespace kivo
