// The C++ source that compiles the stand-in image into the program
// (loader/embedded_image_data.cpp).
#pragma once

#include <string>

#include "tools/make_image/stand_in_firmware.h"

namespace kivo::tools {

std::string EmbeddedImageSource(const StandInFirmware& firmware);

}  // namespace kivo::tools
