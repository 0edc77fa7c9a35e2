/*
 * Wires the feedback form and the newer-version check to the main window. The constructor picks
 * the message provider, creates the form and the check with the window as their Qt parent, and
 * points the form's web client at the resolved service address. Both are given a "when idle" hook
 * that goes through the window's core. The window's feedbackRequested and
 * newerVersionCheckRequested signals then drive SendFeedbackClick and CheckforUpdatesClick, and
 * each finished check is logged.
 */
#include "app/gui/web_services.h"

#include "app/gui/main_window.h"
#include "app/startup.h"
#include "loader/kivo_bsl_host.h"
#include "transport/kivo_log.h"
#include "web/frm_web.h"
#include "web/version_check.h"
#include "web/web_client.h"
#include "web/web_messages.h"
#include "web/web_service_address.h"

namespace kivo::gui {

WebServices::WebServices(MainWindow& window, WebServicesOptions options)
    : QObject(&window), window_(window), messages_(options.messages) {
  // Without injected messages, this object owns a real Qt message provider, which must live as
  // long as the form and the check that hold a reference to it.
  if (messages_ == nullptr) {
    ownMessages_ = std::make_unique<web::QtWebMessages>();
    messages_ = ownMessages_.get();
  }
  // Both objects are parented to the window, so Qt deletes them with it, not with this object.
  form_ = new web::FrmWeb(*messages_, &window);
  check_ = new web::VersionCheck(form_->Client(), *messages_, &window);

  const web::ResolvedWebService service = web::ResolveWebService(options.baseUrl);
  // With an invalid address, the client is marked unusable with the resolver's error, and host_
  // gets a generic phrase so the form can still name something.
  if (service.address.valid) {
    form_->Client().SetBaseUrl(QString::fromStdString(service.address.url));
    host_ = service.address.host;
  } else {
    // Every request then fails with the reason, and the user is told it.
    form_->Client().SetUnusable(QString::fromStdString(service.address.error));
    host_ = "the configured address";
  }
  // A timeout of 0 or less keeps the client's own default.
  if (options.timeoutMs > 0) form_->Client().SetTimeoutMs(options.timeoutMs);
  form_->SetServiceHost(host_);

  // All deferred work from the form and the check is passed to the core's WhenIdle.
  auto whenIdle = [this](std::function<void()> work) { WhenIdle(std::move(work)); };
  form_->SetWhenIdle(whenIdle);
  check_->SetWhenIdle(whenIdle);

  connect(&window, &MainWindow::feedbackRequested, this, &WebServices::SendFeedbackClick);
  connect(&window, &MainWindow::newerVersionCheckRequested, this,
          &WebServices::CheckforUpdatesClick);
  connect(check_, &web::VersionCheck::finished, this, [this](int result) {
    // The check's result code is written to the window's log together with the path that was
    // checked.
    web::LogVersionCheck(window_.log(), window_.versionCheckPath(), result);
  });
}

WebServices::~WebServices() = default;

void WebServices::SendFeedbackClick() {
  web::FeedbackSetup setup;
  setup.productName = window_.windowTitle().toStdString();
  // The loader's image name stands in as the version text, and it is empty when there is no
  // loader.
  setup.versionText = window_.loader() ? window_.loader()->imageName : "";
  setup.defaultRecipient = web::kDefaultFeedbackRecipient;
  KivoLog* log = window_.log();
  // The log file is attached in the first file slot only when a log exists.
  if (log != nullptr) setup.files[0] = log->Path();
  setup.programFolder = ProgramFolder();
  form_->Core().Open(setup, log);
}

void WebServices::CheckforUpdatesClick(bool silent) {
  web::VersionCheckRequest request;
  // The offered version is the value ApplyLoadedImage sets, where a negative image version becomes
  // 0.
  request.localVersion = static_cast<int32_t>(window_.state().offeredVersion);
  request.path = window_.versionCheckPath();
  request.silent = silent;
  request.title = WindowTitleFor(window_.state().targetName);
  check_->Run(request);
}

void WebServices::WhenIdle(std::function<void()> work) {
  window_.core().WhenIdle(std::move(work));
}

}  // namespace kivo::gui
