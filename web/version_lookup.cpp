#include "web/version_lookup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>

#include "web/web_client.h"

namespace kivo::web {

VersionLookup LookUpVersion(const std::string& baseUrl, const std::string& path, int timeoutMs) {
  static int argc = 1;
  static char name[] = "kivobsl";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);

  VersionLookup lookup;
  WebClient client;
  client.SetBaseUrl(QString::fromStdString(baseUrl));
  client.SetTimeoutMs(timeoutMs);
  lookup.url = client.BaseUrl().toStdString() + path;

  QEventLoop wait;
  WebReply reply;
  client.Get(QString::fromStdString(path), [&](const WebReply& got) {
    reply = got;
    wait.quit();
  });
  wait.exec();

  if (!reply.ok) {
    lookup.error = kVersionCheckConnectError;
    lookup.errorMessage = reply.errorMessage.toStdString();
    return lookup;
  }
  lookup.answer = ParseVersionAnswer(reply.body.toStdString());
  lookup.error = lookup.answer.error;
  return lookup;
}

}  // namespace kivo::web
