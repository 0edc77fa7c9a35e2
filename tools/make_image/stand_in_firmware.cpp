#include "tools/make_image/stand_in_firmware.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "loader/image_self_check.h"

namespace kivo::tools {
namespace {

// Fixed for good: the committed image must come out the same on every run.
constexpr uint64_t kSeed = 0x4B49564F42524E22ull;

constexpr char kName[] = "BRN22 1.07";
constexpr std::array<uint32_t, 16> kVectors = {0x8112, 0x8112, 0xFFFF, 0x8112, 0x8032, 0x8024,
                                               0x8092, 0x8488, 0x8112, 0x8112, 0x830C, 0x8118,
                                               0x8112, 0x8112, 0x8112, 0x8584};

// Sections in image-text order: main code, code above 64 KiB, constants (which
// start with the self-check descriptor) and the upper interrupt vectors.
constexpr uint32_t kMainCode = 0x08000;
constexpr uint32_t kMainCodeBytes = 28160;
constexpr uint32_t kUpperCode = 0x10000;
constexpr uint32_t kUpperCodeBytes = 13492;
constexpr uint32_t kConstants = kSelfCheckDescriptorAddress;
constexpr uint32_t kConstantsBytes = 1024;
constexpr uint32_t kUpperVectors = 0x0FFC0;
constexpr uint32_t kUpperVectorsBytes = 32;

// Descriptor plus balance bytes; the CRC covers the constants behind this area.
constexpr uint32_t kDescriptorAreaBytes = 128;

const std::array<SelfCheckRange, 5> kCoveredRanges = {{
    {kMainCode, kMainCodeBytes},
    {kUpperCode, kUpperCodeBytes},
    {kConstants + kDescriptorAreaBytes, kConstantsBytes - kDescriptorAreaBytes},
    {kUpperVectors, kUpperVectorsBytes},
    {kVectorTableAddress, 32},
}};
constexpr std::size_t kDescriptorBytes = SelfCheckDescriptorBytes(5);
static_assert(kDescriptorBytes < kDescriptorAreaBytes);

class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }

 private:
  uint64_t state_;
};

// Frequent MSP430 instruction words: br, call, ret, reti, nop, push, pop, moves,
// bit operations and compares with constants.
constexpr uint16_t kOpcodes[] = {0x4030, 0x12B0, 0x4130, 0x1300, 0x4303, 0x120A, 0x120B,
                                 0x413A, 0x413B, 0x4E0F, 0x4F0E, 0x403F, 0x403E, 0x40B2,
                                 0x43C2, 0x4392, 0x93C2, 0x9382, 0xB3E2, 0xC3D2, 0xD3D2,
                                 0x5031, 0x8031, 0x4F82, 0x421F, 0x425F, 0x930F, 0x5F0E};

// A word as a compiler might leave it in code: an opcode, a jump, a small constant,
// an address in code or among the peripherals, or anything at all.
uint16_t CodeWord(SplitMix64& rng) {
  switch (rng.Below(13)) {
    case 0:
    case 1:
    case 2:
      return kOpcodes[rng.Below(std::size(kOpcodes))];
    case 3:
      return static_cast<uint16_t>(0x2000 | (rng.Below(8) << 10) | rng.Below(0x400));  // jumps
    case 4:
    case 5:
      return static_cast<uint16_t>(rng.Below(0x40));
    case 6:
      return static_cast<uint16_t>(rng.Below(0x100));
    case 7:
      return 0;
    case 8:
    case 9:
      return static_cast<uint16_t>(kMainCode + 2 * rng.Below(kMainCodeBytes / 2));
    case 10:
      return static_cast<uint16_t>(0x0100 + 2 * rng.Below(0x280));
    default:
      return static_cast<uint16_t>(rng.Next());
  }
}

void PutWord(std::vector<uint8_t>& bytes, std::size_t offset, uint16_t word) {
  bytes[offset] = static_cast<uint8_t>(word & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(word >> 8);
}

int NibbleCharacter(unsigned nibble) {
  return nibble < 10 ? '0' + nibble : 'A' + nibble - 10;
}
int ByteCharacters(uint8_t byte) {
  return NibbleCharacter(byte >> 4) + NibbleCharacter(byte & 15);
}
int WordCharacters(const std::vector<uint8_t>& bytes, std::size_t offset) {
  return ByteCharacters(bytes[offset]) + ByteCharacters(bytes[offset + 1]);
}

ImageSection MakeCode(uint32_t address, uint32_t size, SplitMix64& rng) {
  ImageSection section{address, std::vector<uint8_t>(size)};
  for (std::size_t offset = 0; offset < size; offset += 2) {
    PutWord(section.bytes, offset, CodeWord(rng));
  }
  return section;
}

// Identification string, then a rising calibration table up to the section's end.
ImageSection MakeConstants(SplitMix64& rng) {
  ImageSection section{kConstants, std::vector<uint8_t>(kConstantsBytes, 0)};
  std::size_t offset = kDescriptorAreaBytes;
  for (const char* c = kName; *c != '\0'; ++c) section.bytes[offset++] = static_cast<uint8_t>(*c);
  offset = (offset + 2) & ~std::size_t{1};  // NUL-terminated, word-aligned
  for (int i = 0; offset < kConstantsBytes; ++i, offset += 2) {
    PutWord(section.bytes, offset, static_cast<uint16_t>(0x0200 + 7 * i + rng.Below(8)));
  }
  return section;
}

// Upper interrupt vectors of the larger parts: all on the default handler.
ImageSection MakeUpperVectors() {
  ImageSection section{kUpperVectors, std::vector<uint8_t>(kUpperVectorsBytes)};
  for (std::size_t offset = 0; offset < kUpperVectorsBytes; offset += 2) {
    PutWord(section.bytes, offset, static_cast<uint16_t>(kVectors[0]));
  }
  return section;
}

// How much the balance bytes must add on top of all-zero bytes, given the rest.
int64_t BalanceNeeded(const std::string& text) {
  return static_cast<int64_t>(kStandInCharacterSum) -
         static_cast<int64_t>(ImageTextCharacterSum(text));
}

// The largest amount the balance nibbles can add and still hit any value on the
// way there: nibble characters add 0 to 9 or 17 to 22 over "0", so keep two spare.
constexpr int64_t kBalanceCapacity =
    (2 * static_cast<int64_t>(kDescriptorAreaBytes - kDescriptorBytes) - 2) * 22;
constexpr int64_t kCrcCharactersSwing = 8 * 22;

// Replaces code words, picked at random, while that brings the character sum
// close enough for the balance bytes to absorb the rest (the CRC, still zero
// here, may add up to kCrcCharactersSwing).
bool SteerCharacterSum(std::vector<ImageSection>& sections, SplitMix64& rng, std::string& error) {
  const int64_t low = kCrcCharactersSwing + 200;
  const int64_t high = kBalanceCapacity - 200;
  const int64_t middle = (low + high) / 2;
  int64_t needed = BalanceNeeded(EncodeImageText(sections));
  for (int step = 0; needed < low || needed > high; ++step) {
    if (step == 10'000'000) {
      error = "the character sum could not be steered into the balance range";
      return false;
    }
    ImageSection& code = sections[rng.Below(2)];  // main or upper code
    const std::size_t offset = 2 * rng.Below(static_cast<uint32_t>(code.bytes.size() / 2));
    const int before = WordCharacters(code.bytes, offset);
    const uint16_t oldWord =
        static_cast<uint16_t>(code.bytes[offset] | code.bytes[offset + 1] << 8);
    PutWord(code.bytes, offset, CodeWord(rng));
    const int64_t candidate = needed - (WordCharacters(code.bytes, offset) - before);
    if (std::llabs(candidate - middle) < std::llabs(needed - middle)) {
      needed = candidate;
    } else {
      PutWord(code.bytes, offset, oldWord);
    }
  }
  return true;
}

// Raises the (zero) balance bytes nibble by nibble until they add `extra`.
bool SpreadBalance(std::span<uint8_t> bytes, int64_t extra) {
  if (extra < 0) return false;
  for (uint8_t& byte : bytes) {
    for (int shift : {4, 0}) {
      // 10 to 16 cannot come from one nibble: take 9 and leave the rest to the next.
      int64_t add = extra;
      if (extra >= 22) {
        add = 22;
      } else if (extra >= 10 && extra < 17) {
        add = 9;
      }
      const unsigned nibble = static_cast<unsigned>(add <= 9 ? add : add - 7);  // "A" is "0" + 17
      byte = static_cast<uint8_t>(byte | nibble << shift);
      extra -= add;
    }
  }
  return extra == 0;
}

}  // namespace

bool BuildStandInFirmware(StandInFirmware& firmware, std::string& error) {
  SplitMix64 rng(kSeed);
  firmware.name = kName;
  firmware.vectors = kVectors;
  firmware.sections.clear();
  firmware.sections.push_back(MakeCode(kMainCode, kMainCodeBytes, rng));
  firmware.sections.push_back(MakeCode(kUpperCode, kUpperCodeBytes, rng));
  firmware.sections.push_back(MakeConstants(rng));
  firmware.sections.push_back(MakeUpperVectors());
  // The descriptor goes in before the sum is steered; only its CRC is still open.
  const std::vector<uint8_t> blank = EncodeSelfCheckDescriptor(kCoveredRanges, 0);
  std::copy(blank.begin(), blank.end(), firmware.sections[2].bytes.begin());
  if (!SteerCharacterSum(firmware.sections, rng, error)) return false;

  // The CRC covers neither the descriptor nor the balance bytes, so both can be
  // written after it was taken.
  std::optional<std::vector<uint8_t>> flash =
      FlashFromImage(EncodeImageText(firmware.sections), firmware.vectors);
  if (!flash) {
    error = "the generated sections do not form image text";
    return false;
  }
  const uint32_t crc = SelfCheckCrc(kCoveredRanges, [&](uint32_t a) { return (*flash)[a]; });
  std::vector<uint8_t>& constants = firmware.sections[2].bytes;
  const std::vector<uint8_t> descriptor = EncodeSelfCheckDescriptor(kCoveredRanges, crc);
  std::copy(descriptor.begin(), descriptor.end(), constants.begin());

  const std::span<uint8_t> balance(constants.data() + kDescriptorBytes,
                                   kDescriptorAreaBytes - kDescriptorBytes);
  if (!SpreadBalance(balance, BalanceNeeded(EncodeImageText(firmware.sections)))) {
    error = "the balance bytes cannot reach the character sum";
    return false;
  }

  firmware.text = EncodeImageText(firmware.sections);
  if (firmware.text.size() != kStandInTextLength) {
    error = "the image text has " + std::to_string(firmware.text.size()) + " characters";
    return false;
  }
  if (ImageTextCharacterSum(firmware.text) != kStandInCharacterSum) {
    error = "the character sum is " + std::to_string(ImageTextCharacterSum(firmware.text));
    return false;
  }
  flash = FlashFromImage(firmware.text, firmware.vectors);
  if (!flash || !VerifyImageSelfCheck([&](uint32_t a) { return (*flash)[a]; })) {
    error = "the image fails its own self-check";
    return false;
  }
  return true;
}

}  // namespace kivo::tools
