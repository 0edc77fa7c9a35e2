/*
 * Converts between image text and byte sections, and builds a full picture of flash from an image.
 * Decoding accepts only upper-case digits, through a 256-entry table built at compile time from
 * the hex-digit helpers. EncodeImageText writes the form that DecodeImageText reads, each word
 * high byte first. FlashFromImage decodes the text, lays each section into an erased buffer, and
 * then writes the sixteen vectors at kVectorTableAddress. ImageTextCharacterSum is the plain sum
 * of the character bytes.
 */
#include "loader/image_text.h"

#include <algorithm>
#include <array>

#include "loader/hex_digits.h"

namespace kivo {
namespace {

// Each character's value as an upper-case hexadecimal digit, -1 for any other.
constexpr std::array<int8_t, 256> kUpperDigitValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    values[c] = static_cast<int8_t>(IsUpperHexDigit(ch) ? HexDigitValue(ch) : -1);
  }
  return values;
}();

// The value of the upper-case hexadecimal digits of `text`, or -1 for any other character.
int64_t ParseUpperHex(std::string_view text) {
  int64_t value = 0;
  for (char c : text) {
    const int digit = kUpperDigitValues[static_cast<unsigned char>(c)];
    // A single non-digit makes the whole field -1. Five digits reach at most 0xFFFFF, so the int64
    // cannot overflow here.
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Two bytes from four digits of image text ("8112": 0x12, then 0x81); false for a
// character that is no upper-case hexadecimal digit.
bool DecodeWord(const char* text, uint8_t* low, uint8_t* high) {
  const int a = kUpperDigitValues[static_cast<unsigned char>(text[0])];
  const int b = kUpperDigitValues[static_cast<unsigned char>(text[1])];
  const int c = kUpperDigitValues[static_cast<unsigned char>(text[2])];
  const int d = kUpperDigitValues[static_cast<unsigned char>(text[3])];
  // Valid digits are 0..15, so the OR of the four is negative exactly when any of them is -1.
  if ((a | b | c | d) < 0) return false;
  *high = static_cast<uint8_t>(a << 4 | b);
  *low = static_cast<uint8_t>(c << 4 | d);
  return true;
}

}  // namespace

std::string EncodeImageText(const std::vector<ImageSection>& sections) {
  std::string text;
  for (const ImageSection& section : sections) {
    text.push_back('@');
    AppendUpperHex(text, section.address, 5);
    for (std::size_t i = 0; i < section.bytes.size(); i += 2) {
      const uint32_t low = section.bytes[i];
      // An odd last byte is padded with 0xFF, so decoding yields one byte more: bytes 12 34 56
      // become "3412FF56".
      const uint32_t high = i + 1 < section.bytes.size() ? section.bytes[i + 1] : 0xFF;
      AppendUpperHex(text, (high << 8) | low, 4);
    }
  }
  return text;
}

std::optional<std::vector<ImageSection>> DecodeImageText(std::string_view text) {
  std::vector<ImageSection> sections;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Each section needs "@" plus five address digits. Text that does not start with "@", or is
    // cut short, is refused.
    if (text[pos] != '@' || text.size() - pos < 6) return std::nullopt;
    const int64_t address = ParseUpperHex(text.substr(pos + 1, 5));
    if (address < 0) return std::nullopt;
    pos += 6;
    // A section's data runs to the next "@" or the end of the text. Two headers back to back give
    // a section with no bytes.
    std::size_t end = text.find('@', pos);
    if (end == std::string_view::npos) end = text.size();
    // Only whole 4-digit words are taken: four data digits make 2 bytes, and three are refused.
    if ((end - pos) % 4 != 0) return std::nullopt;
    ImageSection section;
    section.address = static_cast<uint32_t>(address);
    section.bytes.resize((end - pos) / 2);
    uint8_t* out = section.bytes.data();
    for (; pos < end; pos += 4, out += 2) {
      // DecodeWord writes the low byte to out and the high byte to out+1, so "8112" lands as 0x12,
      // then 0x81.
      if (!DecodeWord(text.data() + pos, out, out + 1)) return std::nullopt;
    }
    // Checks the room left, so a 4-byte section at 0xFFFFE is refused because only 2 bytes remain.
    // The address is at most 0xFFFFF, so the subtraction cannot underflow.
    if (section.bytes.size() > kAddressSpace - section.address) return std::nullopt;
    sections.push_back(std::move(section));
  }
  return sections;
}

uint64_t ImageTextCharacterSum(std::string_view text) {
  uint64_t sum = 0;
  for (char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

std::optional<std::vector<uint8_t>> FlashFromImage(std::string_view text,
                                                   const std::array<uint32_t, 16>& vectors) {
  std::optional<std::vector<ImageSection>> sections = DecodeImageText(text);
  if (!sections) return std::nullopt;
  // DecodeImageText has kept every section inside kAddressSpace, so each copy stays in bounds. A
  // later section overwrites the bytes of an earlier one it overlaps.
  std::vector<uint8_t> flash(kAddressSpace, 0xFF);
  for (const ImageSection& section : *sections) {
    std::copy(section.bytes.begin(), section.bytes.end(), flash.begin() + section.address);
  }
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    // The vectors are written after the sections, so they replace any section bytes at
    // 0xFFE0..0xFFFF. Only the low 16 bits of each vector are stored.
    flash[kVectorTableAddress + 2 * i] = static_cast<uint8_t>(vectors[i] & 0xFF);
    flash[kVectorTableAddress + 2 * i + 1] = static_cast<uint8_t>((vectors[i] >> 8) & 0xFF);
  }
  return flash;
}

}  // namespace kivo
