// check-version in a build without the web services (no Qt Network): the command is
// known, and says plainly that this build cannot reach the web.
#include <cstdio>

#include "cli/check_version_cli.h"

namespace kivo::cli {

const char* CheckVersionUsage() {
  return "  kivobsl-cli check-version   (not in this build: it has no web services)\n";
}

int RunCheckVersion(const std::vector<std::string>&) {
  std::fprintf(stderr,
               "kivobsl-cli: check-version is not available in this build, which was made "
               "without the web services.\n");
  return kCheckUsage;
}

}  // namespace kivo::cli
