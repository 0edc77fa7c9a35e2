// Whether the loader engine's current image can go to a sensor: checked before
// anything on the sensor is erased, so a bad image stops the update while the
// sensor is still untouched.
#pragma once

#include <cstdint>
#include <string>

#include "loader/memory_map.h"

namespace kivo {

class KivoBSLHost;

// Results of BSLCheckImageFits besides 0 (the image fits).
constexpr int kImageMissing = -10;          // no image text at all
constexpr int kImageMalformed = -11;        // the image text does not decode, or the
                                            // flash range is empty or beyond 20 bits
constexpr int kImageFailedOwnCheck = -101;  // the embedded image failed its length and
                                            // character-sum guard (the engine's status),
                                            // or the image carries a self-check
                                            // descriptor whose ranges or CRC do not hold
constexpr int kImageOutsideFlash = -103;    // data outside the target's flash
constexpr int kImageInLoaderArea = -104;    // data inside the loader's own area

// Checks the image the engine would upload against the target's memory map and
// against its own self-check. `flashStart` and `flashEnd` are the main-flash range
// as BSLEraseFlash takes it (the end is excluded); for the digital sensor the type
// table gives 0x8000 and 0x88000. Every data byte of every section must lie in
// that range or in the vector area, and none in the loader's own area. An image
// carrying the self-check descriptor (image_self_check.h) must pass it over its
// own bytes and vectors; an image without one passes that part. Returns 0 or one
// of the results above. On failure `problem` (when given) receives one plain
// sentence naming what is wrong and, where there is one, the address. Pure: it
// neither logs nor touches the engine or its port.
int BSLCheckImageFits(const KivoBSLHost& host, uint32_t flashStart, uint32_t flashEnd,
                      std::string* problem);

}  // namespace kivo
