/*
 * Reads and writes the self-check descriptor that a firmware image keeps in flash, and computes
 * the CRC-32 that it guards. ExamineImageSelfCheck reads only through a FlashByteReader. It
 * matches the magic, then checks the format and the range count. It reads each range and refuses
 * any that leaves the 20-bit space, and finally compares SelfCheckCrc over the listed ranges with
 * the stored word. EncodeSelfCheckDescriptor writes the same layout that the examiner reads.
 */
#include "loader/image_self_check.h"

namespace kivo {
namespace {

// Assembles the value from the highest byte down, so with bytes=2, 0x34 at address and 0x12 at
// address+1 give 0x1234.
uint32_t ReadLittleEndian(const FlashByteReader& read, uint32_t address, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | read(address + i);
  return value;
}

// Emits the lowest byte first, the inverse of ReadLittleEndian: 0x1234 with bytes=2 appends 0x34,
// then 0x12.
void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Compares the length with the room left rather than start+length with the end, so a length near
// 0xFFFFFFFF cannot wrap the sum. A zero length is refused too.
bool RangeFitsAddressSpace(const SelfCheckRange& range) {
  return range.length > 0 && range.start < kAddressSpace &&
         range.length <= kAddressSpace - range.start;
}

}  // namespace

void Crc32::Add(uint8_t byte) {
  state_ ^= byte;
  for (int bit = 0; bit < 8; ++bit) {
    state_ = (state_ & 1u) ? (state_ >> 1) ^ 0xEDB88320u : state_ >> 1;
  }
}

void Crc32::Add(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) Add(byte);
}

uint32_t SelfCheckCrc(std::span<const SelfCheckRange> ranges,
                      const FlashByteReader& readFlashByte) {
  Crc32 crc;
  for (const SelfCheckRange& range : ranges) {
    for (uint32_t offset = 0; offset < range.length; ++offset) {
      crc.Add(readFlashByte(range.start + offset));
    }
  }
  return crc.Value();
}

std::vector<uint8_t> EncodeSelfCheckDescriptor(std::span<const SelfCheckRange> ranges,
                                               uint32_t crc) {
  std::vector<uint8_t> out(kSelfCheckMagic.begin(), kSelfCheckMagic.end());
  AppendLittleEndian(out, kSelfCheckFormat, 2);
  AppendLittleEndian(out, static_cast<uint32_t>(ranges.size()), 2);
  for (const SelfCheckRange& range : ranges) {
    AppendLittleEndian(out, range.start, 4);
    AppendLittleEndian(out, range.length, 4);
  }
  AppendLittleEndian(out, crc, 4);
  return out;
}

SelfCheckState ExamineImageSelfCheck(const FlashByteReader& readFlashByte) {
  using enum SelfCheckState;
  const uint32_t base = kSelfCheckDescriptorAddress;
  for (std::size_t i = 0; i < kSelfCheckMagic.size(); ++i) {
    if (readFlashByte(base + static_cast<uint32_t>(i)) != kSelfCheckMagic[i]) return kAbsent;
  }
  // From here on every refusal is kFailed: only a missing magic gives kAbsent.
  if (ReadLittleEndian(readFlashByte, base + 4, 2) != kSelfCheckFormat) return kFailed;
  const uint32_t count = ReadLittleEndian(readFlashByte, base + 6, 2);
  // Capping the count at kSelfCheckMaxRanges (8) keeps the whole descriptor within base..base+75.
  if (count == 0 || count > kSelfCheckMaxRanges) return kFailed;

  // Checked before use: a damaged descriptor must not send the reader outside
  // the 20-bit address space or into a practically endless walk.
  std::vector<SelfCheckRange> ranges;
  for (uint32_t i = 0; i < count; ++i) {
    SelfCheckRange range{ReadLittleEndian(readFlashByte, base + 8 + 8 * i, 4),
                         ReadLittleEndian(readFlashByte, base + 12 + 8 * i, 4)};
    if (!RangeFitsAddressSpace(range)) return kFailed;
    ranges.push_back(range);
  }
  // The CRC word follows the last range: with count 2 it sits at base+24.
  const uint32_t stored = ReadLittleEndian(readFlashByte, base + 8 + 8 * count, 4);
  return SelfCheckCrc(ranges, readFlashByte) == stored ? kIntact : kFailed;
}

bool VerifyImageSelfCheck(const FlashByteReader& readFlashByte) {
  return ExamineImageSelfCheck(readFlashByte) == SelfCheckState::kIntact;
}

}  // namespace kivo
