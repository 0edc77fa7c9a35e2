// One HTTP exchange on WinHTTP, blocking its thread: a GET, or a POST whose body is
// written in pieces with progress after each. Another thread can close it at any
// time through its HttpCancel.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "web/http_transport.h"

namespace kivo::web {

class RequestHandle;

// Lets another thread close an exchange under way; the exchange then ends with
// `aborted` set. Cancelling before the exchange has begun aborts it as it begins.
class HttpCancel {
 public:
  void Cancel();
  bool Cancelled();

 private:
  friend class ExchangeAttachment;
  std::mutex mutex_;
  bool cancelled_ = false;
  RequestHandle* request_ = nullptr;
};

struct HttpExchange {
  const wchar_t* method = L"GET";  // L"GET" or L"POST"
  std::string url;
  std::string contentType;  // a POST's
  std::string body;         // a POST's; sent once, never again on another connection
  HttpLimits limits;
  // After each piece of the body went out: bytes so far and the body's size.
  std::function<void(uint64_t sent, uint64_t total)> progress;
};

HttpAnswer ExchangeOverWinHttp(const HttpExchange& exchange, HttpCancel* cancel);

}  // namespace kivo::web
