#include "loader/ti_text_conversion.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "loader/hex_digits.h"
#include "loader/kivo_bsl_host.h"
#include "loader/memory_map.h"

namespace kivo {
namespace {

constexpr uint32_t kVectorSectionLast = 0xFFFE;
// Sections a TI-Text file holds for the loader's own area; they are never programmed.
constexpr uint32_t kLoaderSectionsLast = 0xFDFE;

// The address at the start of a section header (the text after its "@"): blanks,
// an optional "0x", then hexadecimal digits; whatever follows them is ignored.
bool ParseSectionAddress(std::string_view header, uint32_t& address) {
  std::size_t pos = header.find_first_not_of(" \t");
  if (pos == std::string_view::npos) return false;
  if (header.substr(pos, 2) == "0x" || header.substr(pos, 2) == "0X") pos += 2;
  address = 0;
  const std::size_t first = pos;
  for (; pos < header.size() && HexDigitValue(header[pos]) >= 0; ++pos) {
    address = address * 16 + static_cast<uint32_t>(HexDigitValue(header[pos]));
    if (address >= kAddressSpace) return false;
  }
  return pos > first;
}

// The value of each character as a hexadecimal digit, -1 for any other: the
// conversion looks at every character of the file once.
constexpr std::array<int8_t, 256> kDigitValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c)
    values[c] = static_cast<int8_t>(HexDigitValue(static_cast<char>(c)));
  return values;
}();

// Appends one section to the image text straight from the text of its data: the
// hexadecimal digits in it (anything else skipped) in byte pairs, low byte first,
// each pair written as one word. An odd byte at the end gets 0xFF as its high byte.
// False when the data runs past the 20-bit address space.
bool AppendSection(uint32_t address, std::string_view data, std::string& imageText) {
  imageText.push_back('@');
  AppendUpperHex(imageText, address, 5);
  // Written in place: room for every character of the data being a digit, plus the
  // padding of a last word, then cut to what was written.
  const std::size_t start = imageText.size();
  imageText.resize(start + data.size() + 4);
  char* out = imageText.data() + start;
  char word[4];
  int have = 0;
  std::size_t digits = 0;
  for (const char c : data) {
    const int value = kDigitValues[static_cast<unsigned char>(c)];
    if (value < 0) continue;
    word[have++] = kUpperHexDigits[value];
    if (have == 4) {
      // "1281" in the file is the word 0x8112.
      out[0] = word[2];
      out[1] = word[3];
      out[2] = word[0];
      out[3] = word[1];
      out += 4;
      have = 0;
      digits += 4;
    }
  }
  if (have > 0) {
    digits += static_cast<std::size_t>(have);
    while (have < 4) word[have++] = 'F';
    out[0] = word[2];
    out[1] = word[3];
    out[2] = word[0];
    out[3] = word[1];
    out += 4;
  }
  imageText.resize(static_cast<std::size_t>(out - imageText.data()));
  const std::size_t words = (digits + 3) / 4;
  return words * 2 <= kAddressSpace - address;
}

// Stores the words of a vector section, read from the text of its data. Words past
// 0xFFFE are no vectors: tools such as srec_cat run the vectors and code at 0x10000
// together into one section, so the text after the last vector is handed back in
// `beyond` to be kept as an ordinary section (empty when it holds no digit). False
// for a vector word cut short by the end of the data.
bool StoreVectors(uint32_t address, std::string_view data, std::array<uint32_t, 16>& vectors,
                  std::string_view& beyond) {
  std::size_t index = (address - kVectorTableAddress) / 2;
  uint32_t word[4];
  int have = 0;
  std::size_t pos = 0;
  for (; pos < data.size() && index < vectors.size(); ++pos) {
    const int value = kDigitValues[static_cast<unsigned char>(data[pos])];
    if (value < 0) continue;
    word[have++] = static_cast<uint32_t>(value);
    if (have == 4) {
      // Low byte first: the file group "1281" is the word 0x8112.
      vectors[index++] = (word[2] << 12) | (word[3] << 8) | (word[0] << 4) | word[1];
      have = 0;
    }
  }
  if (have > 0) return false;  // incomplete vector word
  beyond = data.substr(pos);
  const bool anyDigit = std::any_of(beyond.begin(), beyond.end(), [](char c) {
    return kDigitValues[static_cast<unsigned char>(c)] >= 0;
  });
  if (!anyDigit) beyond = std::string_view();
  return true;
}

// The 1-based line of `file` that holds the character at `pos`.
int LineOf(std::string_view file, std::size_t pos) {
  const std::size_t upTo = std::min(pos, file.size());
  return 1 + static_cast<int>(std::count(file.begin(), file.begin() + upTo, '\n'));
}

// Records why the file was refused and gives -100.
int Refuse(TITextProblem* problem, int line, std::string reason) {
  if (problem != nullptr) {
    problem->line = line;
    problem->reason = std::move(reason);
  }
  return kBSLNotTIText;
}

std::string SectionName(uint32_t address) {
  char name[16];
  std::snprintf(name, sizeof name, "@%04X", address);
  return name;
}

}  // namespace

std::string TITextProblem::Describe() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
}

int ConvertTIText(std::string_view file, std::string& imageText, std::array<uint32_t, 16>& vectors,
                  TITextProblem* problem) {
  if (file.empty() || file[0] != '@') {
    return Refuse(problem, 1, "the file does not start with \"@\"");
  }
  const std::size_t end = file.find('q');
  if (end == std::string_view::npos) {
    return Refuse(problem, 0, "no \"q\" marks the end of the data");
  }

  bool sawVectors = false;
  for (std::size_t pos = 0; pos < end;) {
    std::size_t next = file.find('@', pos + 1);
    if (next == std::string_view::npos || next > end) next = end;
    // Counted only for a refusal: counting for every section would read the file
    // again and again.
    const auto line = [&] { return LineOf(file, pos); };
    uint32_t address = 0;
    if (!ParseSectionAddress(file.substr(pos + 1, next - pos - 1), address)) {
      return Refuse(problem, line(),
                    "\"@\" is not followed by a hexadecimal address below 0x100000");
    }
    const std::size_t lineEnd = file.find('\n', pos);
    if (lineEnd == std::string_view::npos || lineEnd >= next) {
      return Refuse(problem, line(),
                    "the section address " + SectionName(address) +
                        " does not end its line (the next \"@\" or \"q\" comes first)");
    }
    const std::string_view data = file.substr(lineEnd + 1, next - lineEnd - 1);
    const auto pastSpace = [&] {
      return "the section " + SectionName(address) + " runs past the 20-bit address space";
    };

    if (address >= kVectorTableAddress && address <= kVectorAreaLast) {
      // Vectors are words: a section starting between two of them would put its
      // bytes into the wrong halves and its overflow at 0xFFFF.
      if (address % 2 != 0) {
        return Refuse(problem, line(),
                      "the vector section " + SectionName(address) + " starts at an odd address");
      }
      sawVectors = true;
      std::string_view beyond;
      if (!StoreVectors(address, data, vectors, beyond)) {
        return Refuse(problem, line(),
                      "the vector section " + SectionName(address) + " ends in an incomplete word");
      }
      const uint32_t wordsStored = (kVectorSectionLast - address) / 2 + 1;
      if (!beyond.empty() && !AppendSection(address + 2 * wordsStored, beyond, imageText)) {
        return Refuse(problem, line(), pastSpace());
      }
    } else if (address >= kLoaderOwnAreaFirst && address <= kLoaderSectionsLast) {
      // The loader's own area is never programmed.
    } else if (!AppendSection(address, data, imageText)) {
      return Refuse(problem, line(), pastSpace());
    }
    pos = next;
  }
  if (!sawVectors) {
    return Refuse(problem, 0, "no vector section (an address from @FFE0 to @FFFE)");
  }
  return 1;
}

}  // namespace kivo
