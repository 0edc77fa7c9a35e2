// Construction and destruction of the loader engine: the embedded image is copied
// and checked against its length and character-sum guards.
#include <cstring>
#include <new>

#include "loader/kivo_bsl_host.h"

namespace kivo {

KivoBSLHost::KivoBSLHost(KivoLog* log) : KivoBSLHost(log, EmbeddedFirmware()) {}

KivoBSLHost::KivoBSLHost(KivoLog* log, const EmbeddedImage& image) {
  this->log = log;
  handle = kNoHandle;
  readBuffer = nullptr;
  connected = false;
  imageFromFile = false;

  // Shorter names are padded with NUL bytes; the last byte always stays NUL.
  std::memset(imageName, 0, sizeof imageName);
  if (image.name != nullptr) std::strncpy(imageName, image.name, kImageNameChars);
  imageType = kDigitalSensorImageType;
  for (int i = 0; i < kVectorCount; ++i) vectors[i] = image.vectors[i];

  // The guard sums the characters as signed bytes; the image text is ASCII, so
  // this is the plain sum of its codes.
  const std::size_t length = image.text != nullptr ? image.length : 0;
  int64_t sum = 0;
  try {
    imageText.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
      const char c = image.text[i];
      imageText.push_back(c);
      sum += static_cast<int8_t>(c);
    }
  } catch (const std::bad_alloc&) {
    imageText.clear();
    imageLength = 0;
    status = -60;
    return;
  }
  imageLength = static_cast<uint32_t>(imageText.size());

  // A failed check leaves the copied image in place: a file can still replace it.
  status = 0;
  if (length != image.expectedLength || sum != static_cast<int64_t>(image.expectedSum)) {
    status = -101;
  }
}

KivoBSLHost::~KivoBSLHost() {
  BSLDisconnect();
}

}  // namespace kivo
