// Conversion of a TI-Text firmware file into image text and interrupt vectors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

// Converts the whole text of a TI-Text file. Each "@<hex address>" line opens a
// section whose data (from the next line on) is read as hexadecimal digits in
// groups of four, byte pairs low byte first; anything else is skipped, and the
// first "q" ends the data. Sections at 0xFFE0..0xFFFE fill `vectors` (others keep
// their value, so the caller resets them first; data running on past 0xFFFF is
// kept as an ordinary section at 0x10000), sections at 0xFA00..0xFDFE belong to
// the loader and are skipped, all others are appended to `imageText`.
//
// Returns 1, or -100 when the file is not valid TI-Text: no leading "@" or no "q",
// an unreadable address or one beyond 20 bits, an address line without a line
// feed, data running past the 20-bit address space, a section starting at an odd
// address in the vector area 0xFFE0..0xFFFF, an incomplete vector word, or no
// vector section at all.
// `imageText` and `vectors` may be partly filled on failure. On -100, `problem` (when
// given) says why in words, with the 1-based line the fault lies on (0 when it
// belongs to no one line). May throw std::bad_alloc.
struct TITextProblem {
  int line = 0;
  std::string reason;
  // "line 3: <reason>", or the reason alone when no line applies.
  std::string Describe() const;
};
int ConvertTIText(std::string_view file, std::string& imageText, std::array<uint32_t, 16>& vectors,
                  TITextProblem* problem = nullptr);

}  // namespace kivo
