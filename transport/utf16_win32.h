// UTF-8, the program's text everywhere, to and from the UTF-16 of the Windows
// wide-character functions. Invalid sequences become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace kivo {

std::wstring Utf16(std::string_view text);
std::string Utf8(std::wstring_view text);

}  // namespace kivo
