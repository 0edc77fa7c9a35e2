/*
 * Models sensor flash as one byte vector over the whole 20-bit space, all erased except the
 * loader's code, which holds a computed pattern from kLoaderStart up to the table. EraseSegment
 * and Program enforce the region rules: information segments, main segments and a protected loader
 * area. Program checks every byte before writing any. WriteVectors and Load bypass all rules.
 * Reads beyond the address space return the erased value.
 */
#include "sim/sim_flash.h"

#include <algorithm>

namespace kivo::sim {

SimFlash::SimFlash(uint32_t mainEnd)
    : mainEnd_(std::min(mainEnd, kAddressSpace)), memory_(kAddressSpace, kErased) {
  // The table and vectors from kTableStart on stay erased.
  for (uint32_t a = kLoaderStart; a < kTableStart; ++a) memory_[a] = LoaderCodeByte(a);
}

// The result of "% 0xFF" lies in 0..254: address 0xFA00 (64000) gives (448000 + 49) % 255 = 14.
uint8_t SimFlash::LoaderCodeByte(uint32_t address) {
  // Never 0xFF, so the code cannot pass for erased flash.
  return static_cast<uint8_t>((address * 7 + 0x31) % 0xFF);
}

SimFlash::Outcome SimFlash::EraseSegment(uint32_t address) {
  uint32_t start = 0;
  uint32_t size = 0;
  // Information memory is tested first, and the loader area before main flash because it lies
  // inside main flash.
  if (IsInfo(address)) {
    size = kInfoSegmentBytes;
  } else if (IsLoaderArea(address)) {
    return Outcome::kLoaderArea;
  } else if (IsMain(address)) {
    size = kMainSegmentBytes;
  } else {
    return Outcome::kNotFlash;
  }
  // For example, 0x8123 in main flash rounds down to the segment at 0x8000, and 0x1885 in
  // information memory to 0x1880.
  start = address - address % size;
  std::fill(memory_.begin() + start, memory_.begin() + start + size, kErased);
  return Outcome::kDone;
}

SimFlash::Outcome SimFlash::Program(uint32_t address, const std::vector<uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint64_t a = static_cast<uint64_t>(address) + i;
    if (a >= kAddressSpace) return Outcome::kNotFlash;
    const auto at = static_cast<uint32_t>(a);
    // Table bytes below the vectors skip every check and are written as given.
    if (at >= kTableStart && at < kVectorStart) continue;  // the loader's table
    if (IsLoaderArea(at)) return Outcome::kLoaderArea;
    if (!IsInfo(at) && !IsMain(at)) return Outcome::kNotFlash;
    // Programming only clears bits: the result must be exactly what was asked for.
    if ((memory_[at] & bytes[i]) != bytes[i]) return Outcome::kNotErased;
  }
  // Reached only when every byte passed, so a failed call leaves flash untouched.
  for (std::size_t i = 0; i < bytes.size(); ++i) memory_[address + i] = bytes[i];
  return Outcome::kDone;
}

void SimFlash::WriteVectors(const std::array<uint16_t, kVectorCount>& words) {
  for (int i = 0; i < kVectorCount; ++i) {
    // Low byte first: the word 0x1234 at index 0 puts 0x34 at 0xFFE0 and 0x12 at 0xFFE1.
    memory_[kVectorStart + 2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
    memory_[kVectorStart + 2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
}

uint8_t SimFlash::Read(uint32_t address) const {
  return address < kAddressSpace ? memory_[address] : kErased;
}

std::vector<uint8_t> SimFlash::Read(uint32_t address, std::size_t count) const {
  std::vector<uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = Read(static_cast<uint32_t>(address + i));
  return bytes;
}

uint16_t SimFlash::ReadWord(uint32_t address) const {
  return static_cast<uint16_t>(Read(address) | (Read(address + 1) << 8));
}

std::array<uint16_t, SimFlash::kVectorCount> SimFlash::Vectors() const {
  std::array<uint16_t, kVectorCount> words{};
  for (int i = 0; i < kVectorCount; ++i) words[i] = ReadWord(kVectorStart + 2 * i);
  return words;
}

bool SimFlash::IsErased(uint32_t address, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i) {
    if (Read(static_cast<uint32_t>(address + i)) != kErased) return false;
  }
  return true;
}

void SimFlash::Load(uint32_t address, const std::vector<uint8_t>& bytes) {
  // Bytes that would fall past the address space are left out rather than reported.
  for (std::size_t i = 0; i < bytes.size() && address + i < kAddressSpace; ++i) {
    memory_[address + i] = bytes[i];
  }
}

}  // namespace kivo::sim
