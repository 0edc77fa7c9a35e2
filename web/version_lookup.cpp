/*
 * Runs the version check without a window: it builds the URL, waits on the transport's blocking
 * GET and parses the body into a VersionLookup.
 */
#include "web/version_lookup.h"

namespace kivo::web {

VersionLookup LookUpVersion(HttpTransport& transport, const std::string& baseUrl,
                            const std::string& path, int timeoutMs) {
  VersionLookup lookup;
  std::string base = baseUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  lookup.url = base + (path.empty() || path.front() != '/' ? "/" : "") + path;

  HttpLimits limits;
  limits.idleTimeoutMs = timeoutMs;
  // One time-out bounds both the silence and the whole request.
  limits.wholeTimeoutMs = timeoutMs;
  const HttpAnswer answer = transport.Get(lookup.url, limits);
  if (!answer.ok) {
    lookup.error = kVersionCheckConnectError;
    lookup.errorMessage = answer.error;
    return lookup;
  }
  lookup.answer = ParseVersionAnswer(answer.body);
  lookup.error = lookup.answer.error;
  return lookup;
}

}  // namespace kivo::web
