/*
 * Formats the failure sentences that both transports report.
 */
#include "web/http_transport.h"

#include <cstdio>

namespace kivo::web {

std::string NoAnswerWithin(const std::string& host, int timeoutMs) {
  char seconds[32];
  // %g drops trailing zeros, so 20000 ms prints as 20 and 1500 ms as 1.5.
  std::snprintf(seconds, sizeof seconds, "%g", timeoutMs / 1000.0);
  return "No answer from " + host + " within " + seconds + " seconds.";
}

std::string AnswerTooLong(const std::string& host) {
  return "The answer from " + host + " was too long.";
}

}  // namespace kivo::web
