/*
 * Runs each GET or POST of the web service on a thread of its own through ExchangeOverWinHttp, and
 * brings its progress and end back to the creating thread as messages posted to a hidden
 * message-only window. Start records a shared Request under a fresh id; the worker writes the
 * answer, then posts the end. WindowProc finds the object through the window's user data and hands
 * each message to Delivered, which runs the callbacks and drops the entry at the end.
 */
#include "web/winhttp_requests_win32.h"

#include <utility>

namespace kivo::web {
namespace {

constexpr wchar_t kWindowClass[] = L"KivoBSLWebRequests";
constexpr UINT kProgressMessage = WM_APP + 20;
constexpr UINT kDoneMessage = WM_APP + 21;

}  // namespace

WinHttpRequests::WinHttpRequests(const WebServiceAddress& service, HttpLimits limits)
    : service_(service), limits_(limits) {
  // Registered on the first construction only; later instances reuse the class.
  static const ATOM registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &WinHttpRequests::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass);
  }();
  (void)registered;
  // HWND_MESSAGE makes the window message-only: it is never shown and only carries the posted
  // messages.
  window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  // Lets the static WindowProc reach this object; cleared to 0 in the destructor, after which
  // WindowProc ignores what arrives.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WinHttpRequests::~WinHttpRequests() {
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  for (auto& [id, request] : requests_) {
    request->cancel.Cancel();
    // A worker may still be blocked in WinHTTP; its own shared_ptr keeps the Request alive until
    // it returns.
    if (request->worker.joinable()) request->worker.detach();
  }
  // Messages still queued for the window go with it.
  DestroyWindow(window_);
}

HttpRequests::RequestId WinHttpRequests::Get(const std::string& path, Done done) {
  HttpExchange exchange;
  exchange.url = service_.url + path;
  return Start(std::move(exchange), std::move(done), Progress());
}

HttpRequests::RequestId WinHttpRequests::Post(const std::string& path, const MultipartBody& body,
                                              Progress progress, Done done) {
  HttpExchange exchange;
  exchange.method = L"POST";
  exchange.url = service_.url + path;
  exchange.contentType = body.contentType;
  exchange.body = body.bytes;
  return Start(std::move(exchange), std::move(done), std::move(progress));
}

HttpRequests::RequestId WinHttpRequests::Start(HttpExchange exchange, Done done,
                                               Progress progress) {
  // Pre-increment from 0, so the first id is 1.
  const RequestId id = ++next_;
  auto live = std::make_shared<Request>();
  live->done = std::move(done);
  live->progress = std::move(progress);
  requests_[id] = live;
  HWND window = window_;
  // No thread is started, but the error still arrives through the end message, so `done` runs from
  // the message loop and never inside Get or Post.
  if (!service_.valid) {
    live->answer.error = service_.error;
    PostMessageW(window, kDoneMessage, static_cast<WPARAM>(id), 0);
    return id;
  }
  exchange.limits = limits_;
  // The raw pointer is enough: this runs on the worker, whose captured shared_ptr holds the
  // Request.
  exchange.progress = [request = live.get(), window, id](uint64_t sent, uint64_t total) {
    Request* live = request;
    live->sent = sent;
    live->total = total;
    // One message at a time: a fast upload does not flood the queue.
    if (!live->progressPosted.exchange(true)) {
      PostMessageW(window, kProgressMessage, static_cast<WPARAM>(id), 0);
    }
  };
  live->worker = std::thread([live, window, id, exchange = std::move(exchange)] {
    // `live` keeps the request for as long as this thread needs it.
    live->answer = ExchangeOverWinHttp(exchange, &live->cancel);
    PostMessageW(window, kDoneMessage, static_cast<WPARAM>(id), 0);
  });
  return id;
}

void WinHttpRequests::Abort(RequestId request) {
  const auto found = requests_.find(request);
  // A second Abort of the same id does nothing.
  if (found == requests_.end() || found->second->aborted) return;
  found->second->aborted = true;
  found->second->cancel.Cancel();
  // The worker's own end message comes later and finds no entry, since this one erases it.
  PostMessageW(window_, kDoneMessage, static_cast<WPARAM>(request), 0);
}

void WinHttpRequests::Delivered(UINT message, RequestId id) {
  const auto found = requests_.find(id);
  if (found == requests_.end()) return;
  Request& request = *found->second;
  if (message == kProgressMessage) {
    request.progressPosted = false;
    if (request.progress) request.progress(request.sent, request.total);
    return;
  }
  // Copied before the erase so the Request outlives the `done` call.
  const std::shared_ptr<Request> ended = found->second;
  requests_.erase(found);
  if (ended->aborted) {
    // Its thread may still be inside WinHTTP: it ends on its own.
    if (ended->worker.joinable()) ended->worker.detach();
    HttpAnswer answer;
    answer.aborted = true;
    answer.error = "The request was cancelled.";
    ended->done(answer);
    return;
  }
  if (ended->worker.joinable()) ended->worker.join();
  // The last step of the upload is shown before the answer.
  if (ended->progress && ended->progressPosted.exchange(false)) {
    ended->progress(ended->sent, ended->total);
  }
  ended->done(ended->answer);
}

LRESULT CALLBACK WinHttpRequests::WindowProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
  if (message == kProgressMessage || message == kDoneMessage) {
    auto* self = reinterpret_cast<WinHttpRequests*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) self->Delivered(message, static_cast<RequestId>(wparam));
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kivo::web
