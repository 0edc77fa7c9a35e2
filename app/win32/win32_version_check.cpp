/*
 * Runs one version check at a time without blocking the window's thread, and reports back by
 * posting kVersionCheckedMessage to the window. Start resolves the service address and either
 * posts at once with a connect error or starts a worker thread that writes lookup_ before posting.
 * Finish, called on that message, joins the worker, clears running_, then judges and logs lookup_.
 */
#include "app/win32/win32_version_check.h"

#include "web/http_transport.h"
#include "web/web_service_address.h"

namespace kivo::win32 {

Win32VersionCheck::~Win32VersionCheck() {
  // The request ends within its time-out; its answer is no longer wanted.
  if (worker_.joinable()) worker_.join();
}

void Win32VersionCheck::Start(const web::VersionCheckRequest& request) {
  if (running_ || !web::ShouldCheckVersion(request)) return;
  // The previous worker has ended but must be joined before worker_ is assigned again, or
  // std::thread's move assignment calls std::terminate.
  if (worker_.joinable()) worker_.join();
  running_ = true;
  request_ = request;
  lookup_ = web::VersionLookup{};
  const web::ResolvedWebService service = web::ResolveWebService();
  if (!service.address.valid) {
    // Every request then fails with the reason, and the user is told it.
    lookup_.error = web::kVersionCheckConnectError;
    lookup_.errorMessage = service.address.error;
    lookup_.url = request.path;
    PostMessageW(window_, kVersionCheckedMessage, 0, 0);
    return;
  }
  const std::string baseUrl = service.address.url;
  const std::string path = request.path;
  HWND window = window_;
  // The worker copies the URL, the path and the window handle, and touches no member but lookup_.
  worker_ = std::thread([this, baseUrl, path, window] {
    const std::unique_ptr<web::HttpTransport> transport = web::MakeSystemHttpTransport();
    lookup_ = web::LookUpVersion(*transport, baseUrl, path, web::kDefaultWebTimeoutMs);
    PostMessageW(window, kVersionCheckedMessage, 0, 0);
  });
}

web::VersionVerdict Win32VersionCheck::Finish(KivoLog* log) {
  if (worker_.joinable()) worker_.join();
  running_ = false;
  const web::VersionVerdict verdict =
      web::JudgeVersionAnswer(request_, lookup_.error, lookup_.errorMessage, lookup_.answer);
  web::LogVersionCheck(log, request_.path, verdict.result);
  return verdict;
}

}  // namespace kivo::win32
