#include "loader/ti_text_conversion.h"

#include <algorithm>
#include <cstdio>

namespace kivo {
namespace {

constexpr int kNotTIText = -100;
constexpr uint32_t kAddressSpace = 0x100000;  // 20-bit byte addresses
constexpr uint32_t kVectorSectionFirst = 0xFFE0;
constexpr uint32_t kVectorSectionLast = 0xFFFE;
constexpr uint32_t kVectorAreaEnd = 0xFFFF;
constexpr uint32_t kLoaderAreaFirst = 0xFA00;
constexpr uint32_t kLoaderAreaLast = 0xFDFE;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The address at the start of a section header (the text after its "@"): blanks,
// an optional "0x", then hexadecimal digits; whatever follows them is ignored.
bool ParseSectionAddress(std::string_view header, uint32_t& address) {
  std::size_t pos = header.find_first_not_of(" \t");
  if (pos == std::string_view::npos) return false;
  if (header.substr(pos, 2) == "0x" || header.substr(pos, 2) == "0X") pos += 2;
  address = 0;
  const std::size_t first = pos;
  for (; pos < header.size() && HexValue(header[pos]) >= 0; ++pos) {
    address = address * 16 + static_cast<uint32_t>(HexValue(header[pos]));
    if (address >= kAddressSpace) return false;
  }
  return pos > first;
}

// The hexadecimal digits of `body` in upper case, everything else dropped.
std::string HexDigitsOf(std::string_view body) {
  std::string digits;
  digits.reserve(body.size());
  for (char c : body) {
    const int value = HexValue(c);
    if (value >= 0) digits.push_back("0123456789ABCDEF"[value]);
  }
  return digits;
}

// A file group "1281" holds the bytes 0x12 0x81, the word 0x8112: digits 3, 4, 1, 2.
std::string Exchanged(std::string_view group) {
  return {group[2], group[3], group[0], group[1]};
}

bool AppendSection(uint32_t address, const std::string& digits, std::string& imageText) {
  const std::size_t bytes = (digits.size() + 3) / 4 * 2;
  if (bytes > kAddressSpace - address) return false;
  char header[8];
  std::snprintf(header, sizeof header, "@%05X", address);
  imageText += header;
  for (std::size_t i = 0; i < digits.size(); i += 4) {
    std::string group = digits.substr(i, 4);
    group.resize(4, 'F');  // an odd byte at the end gets 0xFF as its high byte
    imageText += Exchanged(group);
  }
  return true;
}

// Stores the words of a vector section. Words past 0xFFFE are no vectors: tools
// such as srec_cat run the vectors and code at 0x10000 together into one section,
// so they are handed back in `beyond` to be kept as an ordinary section.
bool StoreVectors(uint32_t address, const std::string& digits, std::array<uint32_t, 16>& vectors,
                  std::string& beyond) {
  std::size_t index = (address - kVectorSectionFirst) / 2;
  std::size_t i = 0;
  for (; i < digits.size() && index < vectors.size(); i += 4, ++index) {
    if (digits.size() - i < 4) return false;  // incomplete vector word
    vectors[index] = static_cast<uint32_t>(std::stoul(Exchanged(digits.substr(i, 4)), nullptr, 16));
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
  return kNotTIText;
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

    if (address >= kVectorSectionFirst && address <= kVectorAreaEnd) {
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
    } else if (address >= kLoaderAreaFirst && address <= kLoaderAreaLast) {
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
