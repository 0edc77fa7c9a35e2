// One exchange on WinHTTP, the system's own HTTP and TLS stack (certificates
// checked by it). Keep-alive is off, so every request has a connection of its own
// and none is ever sent again on another after a reused one failed. A watchdog
// closes the request at the whole-request deadline (for a post, counted from the
// moment its body has gone out), which cancels a read that a trickling server keeps
// alive while the answer's head is awaited; the answer is read as it comes, with the
// deadline checked between its pieces.
#include "web/winhttp_exchange_win32.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: winhttp.h builds on its types.
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "transport/utf16_win32.h"

namespace kivo::web {

// A handle closed once, by whichever of the request, its watchdog and a cancel gets
// there first; the others then find it gone (a call on it fails, as WinHTTP's calls
// on a closed handle do).
class RequestHandle {
 public:
  explicit RequestHandle(HINTERNET handle) : handle_(handle) {}
  ~RequestHandle() { Close(); }
  HINTERNET get() const { return handle_.load(); }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (HINTERNET handle = handle_.exchange(nullptr); handle != nullptr) WinHttpCloseHandle(handle);
  }

 private:
  std::mutex mutex_;
  std::atomic<HINTERNET> handle_;
};

// Ties an exchange's request to its HttpCancel while the exchange runs.
class ExchangeAttachment {
 public:
  ExchangeAttachment(HttpCancel* cancel, RequestHandle& request) : cancel_(cancel) {
    if (cancel_ == nullptr) return;
    std::lock_guard<std::mutex> lock(cancel_->mutex_);
    cancel_->request_ = &request;
    cancelledEarly_ = cancel_->cancelled_;
  }
  ~ExchangeAttachment() {
    if (cancel_ == nullptr) return;
    std::lock_guard<std::mutex> lock(cancel_->mutex_);
    cancel_->request_ = nullptr;
  }
  bool cancelledEarly() const { return cancelledEarly_; }

 private:
  HttpCancel* cancel_;
  bool cancelledEarly_ = false;
};

void HttpCancel::Cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  if (request_ != nullptr) request_->Close();
}

bool HttpCancel::Cancelled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

namespace {

std::string ErrorText(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Connection refused.";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Host not found.";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection was closed before the answer came.";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server's answer was not HTTP.";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "The server's certificate was not accepted.";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return "The address is not an http or https address.";
    default:
      return "The request failed (WinHTTP error " + std::to_string(error) + ").";
  }
}

class Watchdog {
 public:
  Watchdog(RequestHandle& request, int wholeMs) {
    thread_ = std::thread([this, &request, wholeMs] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_.wait_for(lock, std::chrono::milliseconds(wholeMs), [this] { return finished_; })) {
        fired_ = true;
        lock.unlock();
        request.Close();
      }
    });
  }
  ~Watchdog() { Stop(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  bool fired_ = false;
  std::thread thread_;
};

struct Handle {
  HINTERNET value = nullptr;
  ~Handle() {
    if (value != nullptr) WinHttpCloseHandle(value);
  }
};

}  // namespace

HttpAnswer ExchangeOverWinHttp(const HttpExchange& exchange, HttpCancel* cancel) {
  HttpAnswer answer;
  const HttpLimits& limits = exchange.limits;
  const std::wstring wideUrl = Utf16(exchange.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  wchar_t host[256] = {};
  std::vector<wchar_t> path(wideUrl.size() + 2, L'\0');
  parts.lpszHostName = host;
  parts.dwHostNameLength = static_cast<DWORD>(std::size(host));
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts)) {
    answer.error = ErrorText(GetLastError());
    return answer;
  }
  const std::string hostName = Utf8(host);
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  Handle session{WinHttpOpen(Utf16(kUserAgent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)};
  if (session.value == nullptr) {
    answer.error = ErrorText(GetLastError());
    return answer;
  }
  const int idle = limits.idleTimeoutMs;
  WinHttpSetTimeouts(session.value, idle, idle, idle, idle);
  Handle connection{WinHttpConnect(session.value, host, parts.nPort, 0)};
  if (connection.value == nullptr) {
    answer.error = ErrorText(GetLastError());
    return answer;
  }
  RequestHandle request(WinHttpOpenRequest(connection.value, exchange.method, path.data(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           secure ? WINHTTP_FLAG_SECURE : 0));
  if (request.get() == nullptr) {
    answer.error = ErrorText(GetLastError());
    return answer;
  }
  DWORD noKeepAlive = WINHTTP_DISABLE_KEEP_ALIVE;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noKeepAlive,
                   sizeof(noKeepAlive));
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects));
  std::wstring headers = L"Accept: " + Utf16(kAcceptHeader) + L"\r\n";
  const bool posting = !exchange.contentType.empty();
  if (posting) headers += L"Content-Type: " + Utf16(exchange.contentType) + L"\r\n";

  const ExchangeAttachment attachment(cancel, request);
  if (attachment.cancelledEarly()) request.Close();
  // A get's deadline runs from the start; a post's once its body has gone out, so a
  // slow but steady upload is never cut short.
  std::optional<Watchdog> watchdog;
  if (!posting) watchdog.emplace(request, limits.wholeTimeoutMs);
  DWORD failure = 0;
  DWORD status = 0;
  bool tooLong = false;
  bool timedOut = false;
  const uint64_t total = exchange.body.size();
  bool sent = WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(-1L),
                                 WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(total), 0);
  // The body goes in pieces, so the form can show how far the upload is.
  constexpr std::size_t kPiece = 64 * 1024;
  for (uint64_t done = 0; sent && done < total;) {
    const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(kPiece, total - done));
    DWORD written = 0;
    if (!WinHttpWriteData(request.get(), exchange.body.data() + done, piece, &written) ||
        written == 0) {
      sent = false;
      break;
    }
    done += written;
    if (exchange.progress) exchange.progress(done, total);
  }
  if (posting && sent) watchdog.emplace(request, limits.wholeTimeoutMs);
  if (!sent || !WinHttpReceiveResponse(request.get(), nullptr)) {
    failure = GetLastError();
  } else {
    DWORD size = sizeof(status);
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    char buffer[16384];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wholeTimeoutMs);
    for (;;) {
      // Only what has come is read, so a trickle returns byte by byte and the
      // deadline is looked at between them.
      if (std::chrono::steady_clock::now() >= deadline) {
        timedOut = true;
        break;
      }
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request.get(), &available)) {
        failure = GetLastError();
        break;
      }
      if (available == 0) break;
      DWORD read = 0;
      const DWORD want = std::min<DWORD>(available, sizeof(buffer));
      if (!WinHttpReadData(request.get(), buffer, want, &read)) {
        failure = GetLastError();
        break;
      }
      if (read == 0) break;
      // Reading stops at the limit: no more of an endless answer is ever held.
      const std::size_t room = limits.maxAnswerBytes - answer.body.size();
      answer.body.append(buffer, std::min<std::size_t>(room, read));
      if (read > room) {
        tooLong = true;
        break;
      }
    }
  }
  const bool fired = watchdog.has_value() && (watchdog->Stop(), watchdog->Fired());
  request.Close();

  if (cancel != nullptr && cancel->Cancelled()) {
    answer.aborted = true;
    answer.error = "The request was cancelled.";
  } else if (timedOut || fired) {
    answer.error = NoAnswerWithin(hostName, limits.wholeTimeoutMs);
  } else if (failure == ERROR_WINHTTP_TIMEOUT) {
    answer.error = NoAnswerWithin(hostName, limits.idleTimeoutMs);
  } else if (failure != 0) {
    answer.error = ErrorText(failure);
  } else if (tooLong) {
    answer.error = AnswerTooLong(hostName);
  } else if (status < 200 || status > 299) {
    answer.error = "The server answered with HTTP status " + std::to_string(status) + ".";
  } else {
    answer.ok = true;
  }
  return answer;
}

}  // namespace kivo::web
