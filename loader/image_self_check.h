// Self-check of a firmware image in the sensor's flash. The image carries a
// descriptor that lists the byte ranges making up the firmware and their CRC-32,
// so whoever holds the flash contents (the running firmware, a simulated sensor)
// can tell whether the code arrived intact, without knowing the image itself.
//
// Descriptor at kSelfCheckDescriptorAddress; numbers are little-endian like the
// MSP430 itself:
//   +0       4 bytes  magic "KVSC"
//   +4       2 bytes  format, kSelfCheckFormat
//   +6       2 bytes  range count N, 1 to kSelfCheckMaxRanges
//   +8       N x 8    ranges: 4-byte start address, 4-byte length (at least 1)
//   +8+8N    4 bytes  CRC-32 (IEEE 802.3, the one of zlib and PNG) over the bytes
//                     of all ranges, range after range
// The ranges cover every image section except the descriptor's own area, plus the
// interrupt vectors at 0xFFE0..0xFFFF. Bytes of that area behind the descriptor
// are free: the image generator uses them to tune the image's character sum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "loader/memory_map.h"

namespace kivo {

// Reads one byte of flash; erased flash reads 0xFF.
using FlashByteReader = std::function<uint8_t(uint32_t address)>;

constexpr uint32_t kSelfCheckDescriptorAddress = 0x0F600;
constexpr std::array<uint8_t, 4> kSelfCheckMagic = {'K', 'V', 'S', 'C'};
constexpr uint16_t kSelfCheckFormat = 1;
constexpr std::size_t kSelfCheckMaxRanges = 8;

struct SelfCheckRange {
  uint32_t start;
  uint32_t length;
};

// CRC-32 with the reflected polynomial 0xEDB88320, initial value and final XOR
// 0xFFFFFFFF ("123456789" gives 0xCBF43926).
class Crc32 {
 public:
  void Add(uint8_t byte);
  void Add(std::span<const uint8_t> bytes);
  uint32_t Value() const { return ~state_; }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

// Bytes the descriptor occupies for `rangeCount` ranges.
constexpr std::size_t SelfCheckDescriptorBytes(std::size_t rangeCount) {
  return 8 + 8 * rangeCount + 4;
}

// CRC-32 over the flash bytes of `ranges`, in order.
uint32_t SelfCheckCrc(std::span<const SelfCheckRange> ranges, const FlashByteReader& readFlashByte);

// The descriptor bytes for `ranges` and their CRC.
std::vector<uint8_t> EncodeSelfCheckDescriptor(std::span<const SelfCheckRange> ranges,
                                               uint32_t crc);

enum class SelfCheckState {
  kAbsent,  // no magic at kSelfCheckDescriptorAddress: the image carries no self-check
  kIntact,  // a well-formed descriptor whose CRC matches the ranges it lists
  kFailed,  // the magic is there, but the descriptor is malformed or its CRC does not hold
};

SelfCheckState ExamineImageSelfCheck(const FlashByteReader& readFlashByte);

// True when flash holds a well-formed descriptor whose CRC matches the ranges it lists.
bool VerifyImageSelfCheck(const FlashByteReader& readFlashByte);

}  // namespace kivo
