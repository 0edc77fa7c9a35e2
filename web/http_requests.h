// Requests that answer later: what a window needs from an HTTP stack, so that it
// stays usable while a request is under way. Each request's `done` runs exactly
// once, on the thread that made the request and from its event loop, never inside
// the call that started or aborted it. Qt Network carries them on Linux; on Windows
// WinHTTP runs each on a thread of its own and hands the answer back through a
// message window. Both keep the limits and the promises of http_transport.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "web/http_transport.h"
#include "web/multipart_body.h"

namespace kivo::web {

class HttpRequests {
 public:
  using Done = std::function<void(const HttpAnswer&)>;
  // Upload progress: bytes sent so far and the upload's size.
  using Progress = std::function<void(uint64_t sent, uint64_t total)>;
  // 0 names no request.
  using RequestId = uint64_t;

  virtual ~HttpRequests() = default;
  // `path` is appended to the web service's address. A service that cannot be used
  // (an address that was refused) still answers: through `done`, with the reason.
  virtual RequestId Get(const std::string& path, Done done) = 0;
  // The body is sent once: a post that fails on its connection is reported, never
  // sent a second time. `progress` runs on the same thread as `done`.
  virtual RequestId Post(const std::string& path, const MultipartBody& body, Progress progress,
                         Done done) = 0;
  // Closes the connection of a request still in flight; its `done` then runs with
  // `aborted` set. Does nothing for a request that has ended.
  virtual void Abort(RequestId request) = 0;
};

}  // namespace kivo::web
