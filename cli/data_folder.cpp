#include "cli/data_folder.h"

#include <filesystem>
#include <system_error>

#include "app/startup.h"
#include "transport/platform.h"

namespace kivo::cli {

std::string ChooseDataFolder(const CliOptions& o, std::string* error) {
  if (o.dataDir.empty()) return DataFolder();
  std::error_code failed;
  std::filesystem::create_directories(PathFromUtf8(o.dataDir), failed);
  if (failed) {
    *error = "cannot create the data folder " + o.dataDir + ": " + failed.message();
    return std::string();
  }
  return o.dataDir;
}

}  // namespace kivo::cli
