// check-version in a build without the web services (no Qt Network): the command is
// known, and says plainly that this build cannot reach the web.
#include <cstdio>

#include "cli/check_version_cli.h"

namespace kivo::cli {

int RunCheckVersion(const CliOptions&) {
  std::fprintf(stderr,
               "kivobsl-cli: check-version is not available in this build, which was made "
               "without the web services.\n");
  return kCheckUsage;
}

}  // namespace kivo::cli
