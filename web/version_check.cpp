#include "web/version_check.h"

#include "web/version_texts.h"
#include "web/web_client.h"
#include "web/web_messages.h"

namespace kivo::web {

VersionCheck::VersionCheck(WebClient& client, WebMessages& messages, QWidget* parent)
    : QObject(parent), client_(client), messages_(messages), parent_(parent) {
  whenIdle_ = [](std::function<void()> work) { work(); };
}

bool VersionCheck::Run(const VersionCheckRequest& request) {
  if (request.path.empty() || request.localVersion == 0) return false;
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
  if (error != 0) {
    if (!request.silent) {
      whenIdle_([this, error, errorMessage] {
        Show(VersionCheckErrorMessage(error, errorMessage), kVersionCheckErrorTitle, false,
             kWebIconError);
      });
    }
    emit finished(error);
    return;
  }
  const int32_t local = request.localVersion;
  const std::string& title = request.title;
  if (local < answer.version) {
    // Offered also after the silent check: a newer firmware is worth a question.
    whenIdle_([this, title, answer] {
      if (!Show(NewVersionQuestion(title, answer.address, answer.download), kNewVersionTitle, true,
                kWebIconInformation)) {
        return;
      }
      if (!messages_.OpenAddress(QString::fromStdString(answer.address))) {
        Show(BrowserLaunchErrorMessage(title, answer.address), kBrowserLaunchErrorTitle, false,
             kWebIconError);
      }
    });
  } else if (!request.silent) {
    const std::string text =
        local == answer.version ? LatestVersionMessage(title) : NewerThanWebMessage(title);
    whenIdle_([this, text] { Show(text, kVersionFinderTitle, false, kWebIconInformation); });
  }
  emit finished(answer.version);
}

bool VersionCheck::Show(const std::string& text, const char* title, bool yesNo, int icon) {
  return messages_.Show(parent_.data(), QString::fromStdString(text), QString::fromLatin1(title),
                        yesNo ? WebButtons::kYesNo : WebButtons::kOk, icon);
}

}  // namespace kivo::web
