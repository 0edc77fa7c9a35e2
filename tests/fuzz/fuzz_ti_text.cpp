// The TI-Text reader: any file text is either refused as not TI-Text or turned
// into well-formed image text and sixteen 16-bit vectors.
#include <array>
#include <new>
#include <string>

#include "loader/image_text.h"
#include "loader/ti_text_conversion.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace kivo;
  std::string imageText;
  std::array<uint32_t, 16> vectors;
  vectors.fill(0xFFFF);
  int result = 0;
  try {
    result = ConvertTIText(fuzz::Bytes(data, size), imageText, vectors);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  KIVO_FUZZ_CHECK(result == 1 || result == -100);
  if (result != 1) return 0;
  KIVO_FUZZ_CHECK(DecodeImageText(imageText).has_value());
  for (uint32_t vector : vectors) KIVO_FUZZ_CHECK(vector <= 0xFFFF);
  return 0;
}
