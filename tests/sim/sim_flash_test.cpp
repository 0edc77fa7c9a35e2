/*
 * Covers the SimFlash memory model. A fresh flash reads 0xFF everywhere except the loader's code,
 * which runs from kLoaderStart up to kTableStart. EraseSegment resets the whole segment that holds
 * an address: 128 bytes in the low area and 512 bytes from 0x8000 up. Program can only clear bits,
 * and a refused block writes no byte at all. Writes into the loader's area or outside flash are
 * refused, while the loader's table and vectors can be rewritten whatever they held.
 */
#include "sim/sim_flash.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivo::sim {
namespace {

using Outcome = SimFlash::Outcome;

TEST(SimFlash, FreshFlashIsErasedExceptTheLoadersCode) {
  SimFlash flash;
  EXPECT_TRUE(flash.IsErased(SimFlash::kInfoStart, 0x200));
  EXPECT_TRUE(flash.IsErased(0x8000, 0xFA00 - 0x8000));
  EXPECT_TRUE(flash.IsErased(0x10000, 0x78000));
  EXPECT_TRUE(flash.IsErased(SimFlash::kTableStart, 0x40));
  // Every byte of the loader's code must be programmed, so none reads as 0xFF.
  for (uint32_t a = SimFlash::kLoaderStart; a < SimFlash::kTableStart; ++a) {
    ASSERT_NE(flash.Read(a), 0xFF) << std::hex << a;
  }
}

struct EraseCase {
  uint32_t address;
  Outcome outcome;
  uint32_t segmentStart;  // of the erased segment
  uint32_t segmentBytes;
};

class SimFlashErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(SimFlashErase, ErasesExactlyTheSegmentHoldingTheAddress) {
  const EraseCase& c = GetParam();
  SimFlash flash;
  // Programmed everywhere around the address, so the erased extent shows.
  const uint32_t from = c.address >= 0x400 ? c.address - 0x400 : 0;
  flash.Load(from, std::vector<uint8_t>(0x800, 0x00));

  EXPECT_EQ(flash.EraseSegment(c.address), c.outcome);
  for (uint32_t a = from; a < from + 0x800; ++a) {
    const bool inSegment = a >= c.segmentStart && a < c.segmentStart + c.segmentBytes;
    ASSERT_EQ(flash.Read(a), inSegment ? 0xFF : 0x00) << std::hex << a;
  }
}

// The segment start is the address rounded down to the segment size. 0x18C5 falls in the 128-byte
// segment at 0x1880, and 0x8345 in the 512-byte segment at 0x8200. Refused cases list an empty
// segment, so every byte must remain 0x00.
INSTANTIATE_TEST_SUITE_P(Segments, SimFlashErase,
                         ::testing::Values(EraseCase{0x1800, Outcome::kDone, 0x1800, 128},
                                           EraseCase{0x18C5, Outcome::kDone, 0x1880, 128},
                                           EraseCase{0x1980, Outcome::kDone, 0x1980, 128},
                                           EraseCase{0x8000, Outcome::kDone, 0x8000, 512},
                                           EraseCase{0x8345, Outcome::kDone, 0x8200, 512},
                                           EraseCase{0xF800, Outcome::kDone, 0xF800, 512},
                                           EraseCase{0x10000, Outcome::kDone, 0x10000, 512},
                                           EraseCase{0x87E00, Outcome::kDone, 0x87E00, 512},
                                           EraseCase{0xFA00, Outcome::kLoaderArea, 0, 0},
                                           EraseCase{0xFFE0, Outcome::kLoaderArea, 0, 0},
                                           EraseCase{0x88000, Outcome::kNotFlash, 0, 0},
                                           EraseCase{0x4000, Outcome::kNotFlash, 0, 0}));

// Bits can go from 1 to 0 only. 0xF0 then 0x30 is allowed, and rewriting 0x3C over itself is
// allowed. 0x20 over 0x30 clears only bit 4 and is also taken.
TEST(SimFlash, ProgrammingCanOnlyClearBits) {
  SimFlash flash;
  EXPECT_EQ(flash.Program(0x8000, {0xF0, 0x3C}), Outcome::kDone);
  // Clearing more bits, or writing the same value again, is fine.
  EXPECT_EQ(flash.Program(0x8000, {0x30, 0x3C}), Outcome::kDone);
  EXPECT_EQ(flash.Read(0x8000), 0x30);
  // 0x31 over 0x3C needs bit 0 back: refused, and the first byte is not written either.
  EXPECT_EQ(flash.Program(0x8000, {0x00, 0x31}), Outcome::kNotErased);
  EXPECT_EQ(flash.Read(0x8000), 0x30);
  EXPECT_EQ(flash.Program(0x8000, {0x20}), Outcome::kDone);
}

struct AreaCase {
  uint32_t address;
  std::size_t count;
  Outcome outcome;
};

class SimFlashAreas : public ::testing::TestWithParam<AreaCase> {};

// The bytes read before the attempt are what a refused write must leave in place.
TEST_P(SimFlashAreas, WritesOnlyWhereTheLoaderAllowsThem) {
  const AreaCase& c = GetParam();
  SimFlash flash;
  const std::vector<uint8_t> before = flash.Read(c.address, c.count);
  const std::vector<uint8_t> data(c.count, 0x5A);
  EXPECT_EQ(flash.Program(c.address, data), c.outcome);
  EXPECT_EQ(flash.Read(c.address, c.count), c.outcome == Outcome::kDone ? data : before);
}

// Any byte outside the allowed range refuses the whole block. Two bytes at 0x17FF start just below
// 0x1800, and two at 0xF9FF reach the loader's 0xFA00. Two at 0xFFDF touch the vectors at 0xFFE0,
// and two at 0x87FFF run past the end of flash. 0xF9FE–0xF9FF and 0xFFC0–0xFFDF fit.
INSTANTIATE_TEST_SUITE_P(
    Areas, SimFlashAreas,
    ::testing::Values(AreaCase{0x1800, 0x200, Outcome::kDone},
                      AreaCase{0x17FF, 2, Outcome::kNotFlash}, AreaCase{0xF9FE, 2, Outcome::kDone},
                      AreaCase{0xF9FF, 2, Outcome::kLoaderArea},
                      AreaCase{0xFBC0, 2, Outcome::kLoaderArea},
                      // the image's last section sits in the loader's table
                      AreaCase{0xFFC0, 32, Outcome::kDone},
                      AreaCase{0xFFDF, 2, Outcome::kLoaderArea},  // vectors come with "V"
                      AreaCase{0x87FFF, 2, Outcome::kNotFlash},
                      AreaCase{0xFFFFF, 2, Outcome::kNotFlash}));

TEST(SimFlash, TheLoadersTableIsRewrittenWhateverItHeld) {
  SimFlash flash;
  // Setting the table's first word to zero makes the next write need bits back, which ordinary
  // flash would refuse.
  ASSERT_EQ(flash.Program(0xFFC0, {0x00, 0x00}), Outcome::kDone);
  EXPECT_EQ(flash.Program(0xFFC0, {0x12, 0x81}), Outcome::kDone);
  // ReadWord takes the low byte first, so the bytes 0x12, 0x81 read as 0x8112.
  EXPECT_EQ(flash.ReadWord(0xFFC0), 0x8112);

  std::array<uint16_t, SimFlash::kVectorCount> words{};
  for (int i = 0; i < SimFlash::kVectorCount; ++i) words[i] = static_cast<uint16_t>(0x8000 + i);
  flash.WriteVectors(words);
  // Changing one vector and writing again checks that the vectors are replaced, not merged.
  words[3] = 0x1234;
  flash.WriteVectors(words);
  EXPECT_EQ(flash.Vectors(), words);
  // Vector 3 sits at 0xFFE0 + 3×2 = 0xFFE6, stored low byte first as 0x34 then 0x12.
  EXPECT_EQ(flash.Read(0xFFE6), 0x34);
  EXPECT_EQ(flash.Read(0xFFE7), 0x12);
}

}  // namespace
}  // namespace kivo::sim
