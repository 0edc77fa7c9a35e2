// The flash memory of a simulated sensor: a 20-bit byte address space with the
// rules of real flash. Erasing works on whole segments and sets every bit;
// programming can only clear bits. The resident loader's own area is protected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivo::sim {

class SimFlash {
 public:
  static constexpr uint32_t kAddressSpace = 0x100000;  // 20-bit addresses
  static constexpr uint8_t kErased = 0xFF;

  // Information memory: four 128-byte segments.
  static constexpr uint32_t kInfoStart = 0x1800;
  static constexpr uint32_t kInfoEnd = 0x1A00;
  static constexpr uint32_t kInfoSegmentBytes = 128;

  // Main flash: 512-byte segments from kMainStart up to the end given at construction.
  static constexpr uint32_t kMainStart = 0x8000;
  static constexpr uint32_t kDefaultMainEnd = 0x88000;
  static constexpr uint32_t kMainSegmentBytes = 512;

  // The resident loader's area inside main flash. Only the loader itself changes
  // it: its table at the top (the image's last section at 0xFFC0 and the
  // interrupt vectors at 0xFFE0) is rewritten as a whole when the loader is told to.
  static constexpr uint32_t kLoaderStart = 0xFA00;
  static constexpr uint32_t kLoaderEnd = 0x10000;
  static constexpr uint32_t kTableStart = 0xFFC0;
  static constexpr uint32_t kVectorStart = 0xFFE0;
  static constexpr int kVectorCount = 16;

  enum class Outcome {
    kDone,
    kNotFlash,    // the address is not in information or main flash
    kLoaderArea,  // the loader's own area, which erase and plain writes leave alone
    kNotErased,   // a byte would need a bit set that is 0 (erase first)
  };

  // All flash erased, except the loader's code, which holds a fixed pattern
  // (LoaderCodeByte) so an accidental erase or write of it shows.
  explicit SimFlash(uint32_t mainEnd = kDefaultMainEnd);

  // Erases the segment that holds `address`.
  Outcome EraseSegment(uint32_t address);
  // Programs `bytes` from `address` on. Every byte must lie in flash outside the
  // loader's area, or in the loader's table below the vectors (kTableStart up to
  // kVectorStart), which the loader rewrites for us. Nothing is written unless
  // all bytes can be.
  Outcome Program(uint32_t address, const std::vector<uint8_t>& bytes);
  // The loader's own rewrite of the sixteen vectors (little-endian words).
  void WriteVectors(const std::array<uint16_t, kVectorCount>& words);

  // Anything outside the address space reads as erased.
  uint8_t Read(uint32_t address) const;
  std::vector<uint8_t> Read(uint32_t address, std::size_t count) const;
  uint16_t ReadWord(uint32_t address) const;  // little-endian
  std::array<uint16_t, kVectorCount> Vectors() const;
  bool IsErased(uint32_t address, std::size_t count) const;

  // Stores bytes with no rules at all: presets for tests and for a simulated
  // sensor that starts with firmware in place.
  void Load(uint32_t address, const std::vector<uint8_t>& bytes);

  uint32_t MainEnd() const { return mainEnd_; }
  static bool IsInfo(uint32_t address) { return address >= kInfoStart && address < kInfoEnd; }
  bool IsMain(uint32_t address) const { return address >= kMainStart && address < mainEnd_; }
  static bool IsLoaderArea(uint32_t address) {
    return address >= kLoaderStart && address < kLoaderEnd;
  }
  // The byte the loader's code holds at `address` in a fresh flash.
  static uint8_t LoaderCodeByte(uint32_t address);

 private:
  uint32_t mainEnd_;
  std::vector<uint8_t> memory_;
};

}  // namespace kivo::sim
