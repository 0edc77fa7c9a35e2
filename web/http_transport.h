// The one thing the web services need from an HTTP stack: a GET that blocks until
// the answer, a failure or a limit. Qt Network carries it on Linux, WinHTTP on
// Windows; both keep the same limits and the same promise never to send a request
// twice.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace kivo::web {

// The request headers every request carries.
inline constexpr char kAcceptHeader[] = "text/html, */*";
inline constexpr char kUserAgent[] = "Mozilla/3.0 (compatible; Indy Library)";

// A request gives up when nothing was sent or received for this long.
inline constexpr int kDefaultWebTimeoutMs = 20000;
// Answers longer than this are refused (the services answer a few lines); reading
// stops there, so no more is ever held.
inline constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

struct HttpLimits {
  int idleTimeoutMs = kDefaultWebTimeoutMs;      // no byte moves for this long
  int wholeTimeoutMs = kDefaultWebTimeoutMs;     // the whole request, however it trickles
  std::size_t maxAnswerBytes = kMaxAnswerBytes;  // WinHTTP; Qt's client keeps kMaxAnswerBytes
};

struct HttpAnswer {
  bool ok = false;       // an HTTP success came whole
  std::string body;      // the answer as far as it came (at most maxAnswerBytes)
  std::string error;     // why it failed, as a sentence
  bool aborted = false;  // closed on purpose before it ended
};

// Texts of the failures both transports report.
std::string NoAnswerWithin(const std::string& host, int timeoutMs);  // a limit ran out
std::string AnswerTooLong(const std::string& host);

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // GETs an http or https URL with the headers above, redirects followed but never
  // from https down to http, certificates checked. Never sends it twice: a request
  // that fails on its connection is reported, not repeated.
  virtual HttpAnswer Get(const std::string& url, const HttpLimits& limits) = 0;
};

// The system's transport: Qt Network on Linux, WinHTTP on Windows.
std::unique_ptr<HttpTransport> MakeSystemHttpTransport();

}  // namespace kivo::web
