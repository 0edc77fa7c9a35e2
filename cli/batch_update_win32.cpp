// On Windows kivobsl-cli updates one port per run: the batch over several ports
// rests on POSIX processes, pipes and signals. Asking for it is refused in plain words.
#include <cstdio>

#include "cli/batch_update.h"
#include "cli/json_output.h"

namespace kivo::cli {

bool IsBatchUpdate(const CliOptions& options) {
  return options.command == "update" && (options.ports.size() > 1 || !options.portsFrom.empty());
}

int RunBatchUpdate(const CliOptions& options, const char*) {
  const char* text =
      "updating several ports at once is not available on Windows; run one "
      "\"kivobsl-cli update --port COMn\" for each port instead";
  std::fprintf(stderr, "kivobsl-cli: %s\n", text);
  if (options.json) {
    Json out = Json::object();
    out["status"] = 2;
    out["seconds"] = 0;
    out["error"] = text;
    out["ports"] = Json::array();
    std::fputs(JsonLine(out).c_str(), stdout);
  }
  return 2;
}

}  // namespace kivo::cli
