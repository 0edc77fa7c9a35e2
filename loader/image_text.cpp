#include "loader/image_text.h"

#include "loader/hex_digits.h"

namespace kivo {
namespace {

// The value of the upper-case hexadecimal digits of `text`, or -1 for any other character.
int64_t ParseUpperHex(std::string_view text) {
  int64_t value = 0;
  for (char c : text) {
    if (!IsUpperHexDigit(c)) return -1;
    value = value * 16 + HexDigitValue(c);
  }
  return value;
}

}  // namespace

std::string EncodeImageText(const std::vector<ImageSection>& sections) {
  std::string text;
  for (const ImageSection& section : sections) {
    text.push_back('@');
    AppendUpperHex(text, section.address, 5);
    for (std::size_t i = 0; i < section.bytes.size(); i += 2) {
      const uint32_t low = section.bytes[i];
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
    if (text[pos] != '@' || text.size() - pos < 6) return std::nullopt;
    const int64_t address = ParseUpperHex(text.substr(pos + 1, 5));
    if (address < 0) return std::nullopt;
    pos += 6;
    std::size_t end = text.find('@', pos);
    if (end == std::string_view::npos) end = text.size();
    if ((end - pos) % 4 != 0) return std::nullopt;
    ImageSection section;
    section.address = static_cast<uint32_t>(address);
    for (; pos < end; pos += 4) {
      const int64_t word = ParseUpperHex(text.substr(pos, 4));
      if (word < 0) return std::nullopt;
      section.bytes.push_back(static_cast<uint8_t>(word & 0xFF));
      section.bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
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
  std::vector<uint8_t> flash(kAddressSpace, 0xFF);
  for (const ImageSection& section : *sections) {
    for (std::size_t i = 0; i < section.bytes.size(); ++i) {
      flash[section.address + i] = section.bytes[i];
    }
  }
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    flash[kVectorTableAddress + 2 * i] = static_cast<uint8_t>(vectors[i] & 0xFF);
    flash[kVectorTableAddress + 2 * i + 1] = static_cast<uint8_t>((vectors[i] >> 8) & 0xFF);
  }
  return flash;
}

}  // namespace kivo
