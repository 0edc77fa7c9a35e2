/*
 * Turns an image's text and its sixteen interrupt vectors back into TI-Text. FormatTIText decodes
 * the image text first and gives nothing when that fails. AppendSection writes each decoded
 * section as an address line followed by byte lines. The vector words are split into bytes, low
 * byte first, and written the same way as one last section, then the closing "q".
 */
#include "loader/ti_text_writer.h"

#include <cstdio>
#include <vector>

#include "loader/hex_digits.h"
#include "loader/image_text.h"

namespace kivo {
namespace {

constexpr std::size_t kBytesPerLine = 16;

// "%04X" pads to four digits and widens to five for addresses at 0x10000 and above. A newline
// follows every sixteenth byte and the last byte, so 20 bytes give a line of 16 and a line of 4;
// an empty section gives the address line alone.
void AppendSection(std::string& out, uint32_t address, const std::vector<uint8_t>& bytes) {
  char header[16];
  std::snprintf(header, sizeof header, "@%04X\n", address);
  out += header;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    AppendUpperHex(out, bytes[i], 2);
    const bool lineFull = i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == bytes.size();
    out.push_back(lineFull ? '\n' : ' ');
  }
}

}  // namespace

std::optional<std::string> FormatTIText(std::string_view imageText,
                                        const std::array<uint32_t, 16>& vectors) {
  const std::optional<std::vector<ImageSection>> sections = DecodeImageText(imageText);
  if (!sections) return std::nullopt;
  std::string out;
  // Only a first size guess; the string still grows past it when needed.
  out.reserve(imageText.size() * 3 / 2 + 256);
  for (const ImageSection& section : *sections) AppendSection(out, section.address, section.bytes);
  std::vector<uint8_t> vectorBytes;
  // Sixteen words give 32 bytes, which is two full lines.
  for (uint32_t vector : vectors) {
    vectorBytes.push_back(static_cast<uint8_t>(vector & 0xFF));
    vectorBytes.push_back(static_cast<uint8_t>((vector >> 8) & 0xFF));
  }
  AppendSection(out, kVectorTableAddress, vectorBytes);
  out += "q\n";
  return out;
}

}  // namespace kivo
