/*
 * Decides whether the engine's current image may be uploaded to a flash range, returning 0 or a
 * negative code and, when asked, a sentence for the user. Checks run in a fixed order and the
 * first failure wins: a damaged embedded image, a bad range, an empty or undecodable image, a byte
 * in the loader's area or outside the range, then the image's self-check.
 */
#include "loader/image_fit_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "loader/image_self_check.h"
#include "loader/image_text.h"
#include "loader/kivo_bsl_host.h"

namespace kivo {
namespace {

int Refuse(int result, std::string* problem, const char* format, auto... values) {
  if (problem != nullptr) {
    char text[256];
    // Without values the text goes through "%s", so a percent sign in it prints as it stands;
    // longer messages are cut to 255 characters.
    if constexpr (sizeof...(values) == 0) {
      std::snprintf(text, sizeof text, "%s", format);
    } else {
      std::snprintf(text, sizeof text, format, values...);
    }
    *problem = text;
  }
  return result;
}

bool InVectorArea(uint32_t address) {
  return address >= kVectorAreaFirst && address <= kVectorAreaLast;
}

bool InLoaderArea(uint32_t address) {
  return address >= kLoaderOwnAreaFirst && address <= kLoaderOwnAreaLast;
}

}  // namespace

int BSLCheckImageFits(const KivoBSLHost& host, uint32_t flashStart, uint32_t flashEnd,
                      std::string* problem) {
  // The engine's status judges the embedded image only; a loaded file replaced it.
  if (!host.imageFromFile && host.status == kImageFailedOwnCheck) {
    return Refuse(kImageFailedOwnCheck, problem,
                  "The firmware image built into the program is damaged: its length or "
                  "character sum is not the one it was built with.");
  }
  // flashEnd is exclusive and may equal kAddressSpace itself.
  if (flashStart >= flashEnd || flashEnd > kAddressSpace) {
    return Refuse(kImageMalformed, problem,
                  "The flash range 0x%05X to 0x%05X is not a range of the sensor's memory.",
                  flashStart, flashEnd);
  }
  // Exactly what an upload would send (BSLSendFirmware walks no further).
  const std::string_view text(host.imageText.data(),
                              std::min<std::size_t>(host.imageLength, host.imageText.size()));
  if (text.empty()) return Refuse(kImageMissing, problem, "There is no firmware image.");
  const std::optional<std::vector<ImageSection>> sections = DecodeImageText(text);
  if (!sections) {
    return Refuse(kImageMalformed, problem, "The firmware image is not well-formed image text.");
  }

  for (const ImageSection& section : *sections) {
    for (std::size_t i = 0; i < section.bytes.size(); ++i) {
      const uint32_t address = section.address + static_cast<uint32_t>(i);
      // Tested before the flash range, so a byte in the loader's area is reported as such even
      // when it also lies outside the range.
      if (InLoaderArea(address)) {
        return Refuse(kImageInLoaderArea, problem,
                      "The firmware image has data at 0x%05X, inside 0x%05X to 0x%05X where the "
                      "sensor's own loader lives.",
                      address, kLoaderOwnAreaFirst, kLoaderOwnAreaLast);
      }
      // Vector-area bytes pass even outside the range: with flashStart 0x4000 a byte at 0x3FFF is
      // refused unless it lies in the vector area.
      if ((address < flashStart || address >= flashEnd) && !InVectorArea(address)) {
        return Refuse(kImageOutsideFlash, problem,
                      "The firmware image has data at 0x%05X, outside the sensor's flash memory "
                      "0x%05X to 0x%05X.",
                      address, flashStart, flashEnd - 1);
      }
    }
  }

  // The self-check reads the flash as the upload would leave it, code plus vectors, indexed by
  // address; it runs only when that flash could be built.
  const std::optional<std::vector<uint8_t>> flash = FlashFromImage(text, host.vectors);
  if (flash && ExamineImageSelfCheck([&](uint32_t address) { return (*flash)[address]; }) ==
                   SelfCheckState::kFailed) {
    return Refuse(kImageFailedOwnCheck, problem,
                  "The firmware image fails its own self-check: the record at 0x%05X does not "
                  "match the image's code and vectors.",
                  kSelfCheckDescriptorAddress);
  }
  return 0;
}

}  // namespace kivo
