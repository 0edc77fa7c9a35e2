#include "loader/ti_text_conversion.h"

#include <algorithm>
#include <cstdio>

#include "loader/hex_digits.h"
#include "loader/image_text.h"
#include "loader/kivo_bsl_host.h"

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

// The hexadecimal digits of `body` in upper case, everything else dropped.
std::string HexDigitsOf(std::string_view body) {
  std::string digits;
  digits.reserve(body.size());
  for (char c : body) {
    const int value = HexDigitValue(c);
    if (value >= 0) digits.push_back("0123456789ABCDEF"[value]);
  }
  return digits;
}

// A byte as the file writes it: two hexadecimal digits from `digits[at]` on.
uint32_t ByteAt(const std::string& digits, std::size_t at) {
  return static_cast<uint32_t>(HexDigitValue(digits[at]) * 16 + HexDigitValue(digits[at + 1]));
}

bool AppendSection(uint32_t address, const std::string& digits, std::string& imageText) {
  const std::size_t words = (digits.size() + 3) / 4;
  if (words * 2 > kAddressSpace - address) return false;
  std::string padded = digits;
  padded.resize(words * 4, 'F');  // an odd byte at the end gets 0xFF as its high byte
  ImageSection section{address, {}};
  section.bytes.reserve(words * 2);
  for (std::size_t i = 0; i < padded.size(); i += 2) {
    section.bytes.push_back(static_cast<uint8_t>(ByteAt(padded, i)));
  }
  imageText += EncodeImageText({section});
  return true;
}

// Stores the words of a vector section. Words past 0xFFFE are no vectors: tools
// such as srec_cat run the vectors and code at 0x10000 together into one section,
// so they are handed back in `beyond` to be kept as an ordinary section.
bool StoreVectors(uint32_t address, const std::string& digits, std::array<uint32_t, 16>& vectors,
                  std::string& beyond) {
  std::size_t index = (address - kVectorTableAddress) / 2;
  std::size_t i = 0;
  for (; i < digits.size() && index < vectors.size(); i += 4, ++index) {
    if (digits.size() - i < 4) return false;  // incomplete vector word
    // Low byte first: the file group "1281" is the word 0x8112.
    vectors[index] = ByteAt(digits, i + 2) << 8 | ByteAt(digits, i);
  }
  beyond = digits.substr(i);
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
    const int line = LineOf(file, pos);
    uint32_t address = 0;
    if (!ParseSectionAddress(file.substr(pos + 1, next - pos - 1), address)) {
      return Refuse(problem, line, "\"@\" is not followed by a hexadecimal address below 0x100000");
    }
    const std::size_t lineEnd = file.find('\n', pos);
    if (lineEnd == std::string_view::npos || lineEnd >= next) {
      return Refuse(problem, line,
                    "the section address " + SectionName(address) +
                        " does not end its line (the next \"@\" or \"q\" comes first)");
    }
    const std::string digits = HexDigitsOf(file.substr(lineEnd + 1, next - lineEnd - 1));
    const std::string pastSpace =
        "the section " + SectionName(address) + " runs past the 20-bit address space";

    if (address >= kVectorTableAddress && address <= kVectorAreaLast) {
      // Vectors are words: a section starting between two of them would put its
      // bytes into the wrong halves and its overflow at 0xFFFF.
      if (address % 2 != 0) {
        return Refuse(problem, line,
                      "the vector section " + SectionName(address) + " starts at an odd address");
      }
      sawVectors = true;
      std::string beyond;
      if (!StoreVectors(address, digits, vectors, beyond)) {
        return Refuse(problem, line,
                      "the vector section " + SectionName(address) + " ends in an incomplete word");
      }
      const uint32_t wordsStored = (kVectorSectionLast - address) / 2 + 1;
      if (!beyond.empty() && !AppendSection(address + 2 * wordsStored, beyond, imageText)) {
        return Refuse(problem, line, pastSpace);
      }
    } else if (address >= kLoaderOwnAreaFirst && address <= kLoaderSectionsLast) {
      // The loader's own area is never programmed.
    } else if (!AppendSection(address, digits, imageText)) {
      return Refuse(problem, line, pastSpace);
    }
    pos = next;
  }
  if (!sawVectors) {
    return Refuse(problem, 0, "no vector section (an address from @FFE0 to @FFFE)");
  }
  return 1;
}

}  // namespace kivo
