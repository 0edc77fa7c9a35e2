/*
 * Builds a readable, multi-line report on the engine's current image and runs the digital-sensor
 * fit check. DescribeImage reads the host's public fields and decodes the image text again for the
 * section list. It calls CheckImageForDigitalSensor for the fit result and its problem sentence.
 * SelfCheckText rebuilds the flash contents from text and vectors so that ExamineImageSelfCheck
 * can read them. Nothing here changes the host.
 */
#include "loader/image_summary.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "loader/image_fit_check.h"
#include "loader/image_self_check.h"
#include "loader/image_text.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/instrument_type_table.h"

namespace kivo {
namespace {

// snprintf cuts anything past 159 characters and keeps the terminator. imageName holds at most 64
// characters, so the name line fits.
std::string Format(const char* format, auto... values) {
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

std::string SelfCheckText(const std::string& text, const std::array<uint32_t, 16>& vectors) {
  const std::optional<std::vector<uint8_t>> flash = FlashFromImage(text, vectors);
  if (!flash) return "not possible (malformed image text)";
  // The reader indexes the kAddressSpace-byte copy directly. ExamineImageSelfCheck refuses ranges
  // that leave the 20-bit space before reading them, so every address it asks for lies inside the
  // copy.
  switch (ExamineImageSelfCheck([&](uint32_t address) { return (*flash)[address]; })) {
    case SelfCheckState::kAbsent:
      return "none (the image carries no self-check record)";
    case SelfCheckState::kIntact:
      return "intact";
    case SelfCheckState::kFailed:
      // Falls through to "failed" after the switch, which also covers any value outside the three
      // states.
      break;
  }
  return "failed";
}

}  // namespace

int CheckImageForDigitalSensor(const KivoBSLHost& host, std::string* problem) {
  // The flash range comes from the type table's row for type 10, so that row decides what passes.
  const LoaderValues& flash = InstrumentTypeRowFor(kDigitalSensorImageType).loader;
  return BSLCheckImageFits(host, flash.flashStart, flash.flashEnd, problem);
}

std::string DescribeImage(const KivoBSLHost& host) {
  // The engine holds the version only for images loaded from a file.
  const int32_t version = host.imageFromFile ? host.imageVersion : kEmbeddedImageVersion;
  std::string out;
  out += Format("Image:         %s\n", host.imageName);
  // Versions count hundredths: 210 prints as "2.10".
  out += Format("Version:       %d.%02d\n", version / 100, version % 100);
  out += Format("Type:          %u\n", static_cast<unsigned>(host.imageType));
  out += Format("Source:        %s\n", host.imageFromFile ? "file" : "embedded");
  out += Format("Length:        %u characters\n", host.imageLength);
  out += Format("Character sum: %llu\n",
                static_cast<unsigned long long>(ImageTextCharacterSum(host.imageText)));

  const std::optional<std::vector<ImageSection>> sections = DecodeImageText(host.imageText);
  if (sections) {
    out += Format("Sections:      %zu\n", sections->size());
    for (const ImageSection& section : *sections) {
      out += Format("  @%05X  %6zu bytes\n", section.address, section.bytes.size());
    }
  } else {
    out += "Sections:      malformed image text\n";
  }

  out += "Vectors:      ";
  for (std::size_t i = 0; i < host.vectors.size(); ++i) {
    // Splits the sixteen vectors into two rows of eight.
    if (i == 8) out += "\n              ";
    // Shows only the low 16 bits of each vector, as four digits.
    out += Format(" %04X", host.vectors[i] & 0xFFFF);
  }
  out += "  (0xFFE0 to 0xFFFE)\n";

  std::string problem;
  // A failing check adds its problem sentence on the following line.
  const int check = CheckImageForDigitalSensor(host, &problem);
  if (check == 0) {
    out += "Check:         passed\n";
  } else {
    out += Format("Check:         FAILED (error %d)\n", check);
    out += "               " + problem + "\n";
  }
  out += "Self-check:    " + SelfCheckText(host.imageText, host.vectors) + "\n";
  return out;
}

}  // namespace kivo
