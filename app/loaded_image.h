// What a firmware file opened by the user changes: the target's name, the offered
// version, the settings file and the progress steps, and the captions that name them.
#pragma once

#include <string>

#include "app/updater_state.h"

namespace kivo {

class KivoBSLHost;

struct LoadedImageCaptions {
  std::string imageName;     // userText2
  std::string userText1;     // "This utility updates " + type name + " firmware to"
  std::string commLabel;     // "Connect to " + type name + " with Comm Port"
  std::string connectLabel;  // "Connect " + targetName + " to computer comm port."
};

// Call after BSLLoadTIFile succeeded. An image whose type could not be told is
// taken as a digital sensor (type 10).
LoadedImageCaptions ApplyLoadedImage(UpdaterState& state, KivoBSLHost& loader);

}  // namespace kivo
