// The firmware self-check: it recognises the embedded image in flash and notices
// the faults an upload can leave behind.
#include "loader/image_self_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "loader/embedded_image.h"
#include "loader/image_text.h"

namespace kivo {
namespace {

std::array<uint32_t, 16> EmbeddedVectors() {
  std::array<uint32_t, 16> vectors{};
  for (int i = 0; i < 16; ++i) vectors[i] = EmbeddedFirmware().vectors[i];
  return vectors;
}

// Flash after a complete upload of the embedded image and its vectors.
std::vector<uint8_t> ProgrammedFlash() {
  const EmbeddedImage& image = EmbeddedFirmware();
  auto flash = FlashFromImage(std::string_view(image.text, image.length), EmbeddedVectors());
  EXPECT_TRUE(flash.has_value());
  // If the build failed, EXPECT_TRUE has already failed the test; the all-0xFF fallback of
  // kAddressSpace bytes lets the remaining checks fail instead of crashing.
  return flash.value_or(std::vector<uint8_t>(kAddressSpace, 0xFF));
}

// Reads bounds-checked, so a verifier that strays outside flash fails the test.
bool Verify(const std::vector<uint8_t>& flash) {
  return VerifyImageSelfCheck([&](uint32_t address) { return flash.at(address); });
}

TEST(ImageSelfCheck, Crc32IsTheCommonIeeeCrc) {
  const std::string text = "123456789";
  Crc32 crc;
  crc.Add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // 0xCBF43926 is the standard check value of the common CRC-32 over the nine ASCII digits.
  EXPECT_EQ(crc.Value(), 0xCBF43926u);
}

TEST(ImageSelfCheck, DescriptorOfTheEmbeddedImageListsItsSectionsAndVectors) {
  const std::vector<uint8_t> flash = ProgrammedFlash();
  // The five ranges are the two code sections, the descriptor section's 1024 bytes from 0x0F600
  // minus its first 128 (0x0F680, 896 bytes), and the upper block from 0x0FFC0 split into two
  // 32-byte halves.
  const std::vector<SelfCheckRange> ranges = {
      {0x08000, 28160}, {0x10000, 13492}, {0x0F680, 896}, {0x0FFC0, 32}, {0x0FFE0, 32}};
  // The CRC is taken over those ranges as they sit in the programmed flash, so a fresh encoding
  // must match the bytes stored at kSelfCheckDescriptorAddress.
  const uint32_t crc = SelfCheckCrc(ranges, [&](uint32_t a) { return flash[a]; });
  const std::vector<uint8_t> descriptor = EncodeSelfCheckDescriptor(ranges, crc);
  EXPECT_TRUE(std::equal(descriptor.begin(), descriptor.end(),
                         flash.begin() + kSelfCheckDescriptorAddress));
}

TEST(ImageSelfCheck, PassesOnAnIntactUploadAndFailsOnDamage) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool passes;
  };
  // erase fills a span with 0xFF, the same fill that ProgrammedFlash uses for empty flash; flip
  // inverts only the lowest bit of one byte.
  const auto erase = [](uint32_t from, uint32_t count) {
    return [=](std::vector<uint8_t>& flash) {
      std::fill_n(flash.begin() + from, count, uint8_t{0xFF});
    };
  };
  const auto flip = [](uint32_t address) {
    return [=](std::vector<uint8_t>& flash) { flash[address] ^= 0x01; };
  };
  // The addresses fall inside the sections that the layout test lists. 0x134B3 is the last byte of
  // the upper code (0x10000 + 13492 - 1), and 0x13400 + 0xB4 ends exactly at that section's end.
  const std::vector<Case> cases = {
      {"intact", [](std::vector<uint8_t>&) {}, true},
      {"one byte of main code changed", flip(0x08123), false},
      {"one byte of upper code changed", flip(0x134B3), false},
      {"one byte of the constants changed", flip(0x0F9FF), false},
      {"one upper vector changed", flip(0x0FFC0), false},
      {"a 256-byte block missing", erase(0x09000, 256), false},
      {"the last short block missing", erase(0x13400, 0xB4), false},
      {"upper code section missing", erase(0x10000, 13492), false},
      {"descriptor missing", erase(0x0F600, 1024), false},
      {"reset vector wrong", flip(0x0FFFE), false},
      {"vectors never sent", erase(0x0FFE0, 32), false},
      {"range list damaged", flip(0x0F60B), false},
      {"stored CRC damaged", flip(0x0F630), false},
      // The balance bytes only tune the character sum; they are not code.
      {"balance byte changed", flip(0x0F67F), true},
  };
  for (const Case& c : cases) {
    // Each case starts from freshly programmed flash, so damage from one case never carries into
    // the next.
    std::vector<uint8_t> flash = ProgrammedFlash();
    c.damage(flash);
    EXPECT_EQ(Verify(flash), c.passes) << c.what;
  }
}

TEST(ImageSelfCheck, DamagedDescriptorNeverLeadsOutsideFlash) {
  std::vector<uint8_t> flash = ProgrammedFlash();
  // First range: start 0xFFFF0, length 0xFFFFFFFF.
  const std::array<uint8_t, 8> wild = {0xF0, 0xFF, 0x0F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // The bytes are little-endian, so start plus length overflows 32 bits. Verify's at() turns any
  // read outside flash into a test failure rather than a stray read.
  std::copy(wild.begin(), wild.end(), flash.begin() + kSelfCheckDescriptorAddress + 8);
  EXPECT_FALSE(Verify(flash));

  flash = ProgrammedFlash();
  // The byte at offset 6 is set to 255 instead of the five ranges encoded, so the verifier must
  // refuse the descriptor rather than read ranges beyond it.
  flash[kSelfCheckDescriptorAddress + 6] = 0xFF;  // 255 ranges
  EXPECT_FALSE(Verify(flash));
}

}  // namespace
}  // namespace kivo
