/*
 * Runs one newer-version check through a shared WebClient. Run sends the GET, and its callback
 * turns the reply into a connection error or a parsed answer for Conclude. Conclude gets a verdict
 * from JudgeVersionAnswer and hands any message work to whenIdle_. It then emits finished with the
 * verdict's result.
 */
#include "web/version_check.h"

#include "web/version_texts.h"
#include "web/web_client.h"
#include "web/web_messages.h"

namespace kivo::web {

VersionCheck::VersionCheck(WebClient& client, WebMessages& messages, QWidget* parent)
    : QObject(parent), client_(client), messages_(messages), parent_(parent) {
  // By default messages are shown at once, inside Conclude.
  whenIdle_ = [](std::function<void()> work) { work(); };
}

bool VersionCheck::Run(const VersionCheckRequest& request) {
  if (!ShouldCheckVersion(request)) return false;
  // The request is captured by value because the caller's copy may be gone by the time the reply
  // arrives.
  client_.Get(QString::fromStdString(request.path), [this, request](const WebReply& reply) {
    if (!reply.ok) {
      Conclude(request, kVersionCheckConnectError, reply.errorMessage.toStdString(), {});
      return;
    }
    const VersionAnswer answer = ParseVersionAnswer(reply.body.toStdString());
    Conclude(request, answer.error, std::string(), answer);
  });
  return true;
}

void VersionCheck::Conclude(const VersionCheckRequest& request, int32_t error,
                            const std::string& errorMessage, const VersionAnswer& answer) {
  const VersionVerdict verdict = JudgeVersionAnswer(request, error, errorMessage, answer);
  switch (verdict.tell) {
    case VersionVerdict::Tell::kNothing:
      break;
    case VersionVerdict::Tell::kMessage:
      // The verdict is copied into the work, because whenIdle_ may run it after Conclude has
      // returned.
      whenIdle_([this, verdict] { Show(verdict.text, verdict.title, false, verdict.icon); });
      break;
    case VersionVerdict::Tell::kOfferAddress: {
      // Only the title is copied, since request is a reference that may not live until the
      // deferred work runs.
      const std::string title = request.title;
      whenIdle_([this, verdict, title] {
        // Nothing is opened when the user answers No. A failed browser launch gets its own message
        // with the error icon.
        if (!Show(verdict.text, verdict.title, true, verdict.icon)) return;
        if (!messages_.OpenAddress(QString::fromStdString(verdict.address))) {
          Show(BrowserLaunchErrorMessage(title, verdict.address), kBrowserLaunchErrorTitle, false,
               kWebIconError);
        }
      });
      break;
    }
  }
  // Emitted for every outcome; when whenIdle_ defers the work, it comes before any message is
  // shown.
  emit finished(verdict.result);
}

bool VersionCheck::Show(const std::string& text, const std::string& title, bool yesNo, int icon) {
  // parent_ becomes null once the widget is destroyed, so the box then appears without a parent.
  return messages_.Show(parent_.data(), QString::fromStdString(text), QString::fromStdString(title),
                        yesNo ? WebButtons::kYesNo : WebButtons::kOk, icon);
}

}  // namespace kivo::web
