#include <cerrno>
#include <filesystem>
#include <system_error>

#include "transport/platform.h"

namespace kivo {

int MakeFolders(const std::string& path) {
  std::error_code made;
  std::filesystem::create_directories(PathFromUtf8(path), made);
  if (made) return made.value() != 0 ? made.value() : EIO;
  // create_directories is content with a link to a folder, and says nothing of a
  // regular file at the end on every platform: look.
  FileFacts facts;
  if (ReadFileFacts(path, &facts) == 0 && facts.directory) return 0;
  return ENOTDIR;
}

}  // namespace kivo
