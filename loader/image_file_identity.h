// Name, instrument type and version of a firmware image, taken from its file name
// ("C:\fw\QK 2.10.txt" is the image "QK 2.10" for type 14, version 210).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo {

struct ImageFileIdentity {
  std::string name;     // base name, at most 64 characters, cut at the first ".txt"
  int type = 0;         // instrument type index, 0 when the model is unknown (keep the type)
  int32_t version = 0;  // times 100; 0 when the name holds no version
};

// The base name is what follows the last "/" or "\" of `path`.
ImageFileIdentity IdentityFromFileName(std::string_view path);

}  // namespace kivo
