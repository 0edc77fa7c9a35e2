// The newer-version check's request and answer without any window: asks the web
// service for a version-finder path and reads its answer, waiting for it. For the
// command-line front end.
#pragma once

#include <cstdint>
#include <string>

#include "web/http_transport.h"
#include "web/version_answer.h"

namespace kivo::web {

struct VersionLookup {
  int32_t error = 0;         // 0, kVersionCheckConnectError or kVersionCheckParseError
  std::string errorMessage;  // the request's failure, for kVersionCheckConnectError
  std::string url;           // what was asked for
  VersionAnswer answer;      // valid when error is 0
};

// GETs baseUrl + path through `transport` and parses the answer. `timeoutMs` bounds
// both the silence and the whole request.
VersionLookup LookUpVersion(HttpTransport& transport, const std::string& baseUrl,
                            const std::string& path, int timeoutMs);

}  // namespace kivo::web
