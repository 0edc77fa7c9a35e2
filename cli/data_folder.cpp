/*
 * Picks the data folder for a command: the user's default when --data-dir is empty, otherwise that
 * path once it exists, with any creation failure turned into readable text.
 */
#include "cli/data_folder.h"

#include <system_error>

#include "app/startup.h"
#include "transport/platform.h"

namespace kivo::cli {

std::string ChooseDataFolder(const CliOptions& o, std::string* error) {
  if (o.dataDir.empty()) return DataFolder();
  // MakeFolders gives zero on success and otherwise an error number, which std::generic_category
  // turns into the reason text.
  if (const int failed = MakeFolders(o.dataDir); failed != 0) {
    *error = "cannot create the data folder " + o.dataDir + ": " +
             std::generic_category().message(failed);
    return std::string();
  }
  return o.dataDir;
}

}  // namespace kivo::cli
