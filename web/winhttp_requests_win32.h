// The web services' asynchronous requests on Windows: each request runs on a
// thread of its own over WinHTTP (which blocks), and its progress and answer come
// back to the thread that made it through a message-only window, so they run from
// that thread's message loop like any other window message.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "web/http_requests.h"
#include "web/web_service_address.h"
#include "web/winhttp_exchange_win32.h"

namespace kivo::web {

class WinHttpRequests : public HttpRequests {
 public:
  // Requests go to `service`; an address that was refused answers every request
  // with its reason.
  WinHttpRequests(const WebServiceAddress& service, HttpLimits limits = {});
  // Closes what is under way; answers still to come are dropped. A thread that
  // WinHTTP still holds is let go and ends on its own.
  ~WinHttpRequests() override;
  WinHttpRequests(const WinHttpRequests&) = delete;
  WinHttpRequests& operator=(const WinHttpRequests&) = delete;

  RequestId Get(const std::string& path, Done done) override;
  RequestId Post(const std::string& path, const MultipartBody& body, Progress progress,
                 Done done) override;
  // The request's `done` runs next, aborted, without waiting for WinHTTP to let go
  // of its thread (closing the handle cancels a blocked call on Windows; Wine lets
  // it run until the answer or the time-out).
  void Abort(RequestId request) override;

 private:
  struct Request {
    Done done;
    Progress progress;
    HttpCancel cancel;
    std::thread worker;
    HttpAnswer answer;  // written by the worker before it posts the end
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> progressPosted{false};
    bool aborted = false;
  };

  RequestId Start(HttpExchange exchange, Done done, Progress progress);
  void Delivered(UINT message, RequestId id);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  WebServiceAddress service_;
  HttpLimits limits_;
  HWND window_ = nullptr;
  RequestId next_ = 0;
  // Shared with the request's thread, which may outlive its place here.
  std::map<RequestId, std::shared_ptr<Request>> requests_;
};

}  // namespace kivo::web
