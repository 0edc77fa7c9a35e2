// TI-Text written from an image: the form other tools and this program's own loader read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The TI-Text of `imageText` and `vectors`: each section as "@" with its address
// (four or five upper-case digits) on a line of its own, then its bytes as spaced
// pairs, low byte of each word first, sixteen to the line; then the vectors as the
// section "@FFE0" and a closing "q". Loading the result gives back the same image
// text and vectors, as long as no section lies in the loader's area (0xFA00..0xFDFE)
// or starts in the vector table (0xFFE0..0xFFFF), which a load never produces.
// Nothing when `imageText` is not well-formed. May throw std::bad_alloc.
std::optional<std::string> FormatTIText(std::string_view imageText,
                                        const std::array<uint32_t, 16>& vectors);

}  // namespace kivo
