// kivo_make_image: writes loader/embedded_image_data.cpp, the stand-in firmware
// image that the program embeds. Usage: kivo_make_image <output file>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/make_image/embedded_image_source.h"
#include "tools/make_image/stand_in_firmware.h"

// Exits 2 on wrong usage, and 1 when the image cannot be built or the file cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output .cpp file>\n", argv[0]);
    return 2;
  }
  kivo::tools::StandInFirmware firmware;
  std::string error;
  if (!kivo::tools::BuildStandInFirmware(firmware, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  const std::string source = kivo::tools::EmbeddedImageSource(firmware);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << source;
  out.close();
  // Checked after close, so a failed open, a failed write and a failed flush all give the same
  // error. trunc replaces any older file.
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
