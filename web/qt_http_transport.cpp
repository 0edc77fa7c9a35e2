// The blocking GET on Qt Network for a process without an event loop of its own
// (kivobsl-cli): the web client's request, waited for in a local loop. A core
// application is made for the wait when there is none.
#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>
#include <memory>

#include "web/http_transport.h"
#include "web/web_client.h"

namespace kivo::web {
namespace {

class QtHttpTransport : public HttpTransport {
 public:
  HttpAnswer Get(const std::string& url, const HttpLimits& limits) override {
    static int argc = 1;
    static char name[] = "kivobsl";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr) {
      app = std::make_unique<QCoreApplication>(argc, argv);
    }

    const QUrl address(QString::fromStdString(url));
    // A client of its own: no connection is shared with another request.
    WebClient client;
    client.SetBaseUrl(
        address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
    client.SetTimeoutMs(limits.idleTimeoutMs);
    client.SetWholeTimeoutMs(limits.wholeTimeoutMs);
    QString path = address.path(QUrl::FullyEncoded);
    if (address.hasQuery()) path += '?' + address.query(QUrl::FullyEncoded);

    QEventLoop wait;
    WebReply reply;
    client.Get(path, [&](const WebReply& got) {
      reply = got;
      wait.quit();
    });
    wait.exec();

    HttpAnswer answer;
    answer.ok = reply.ok;
    answer.body = reply.body.toStdString();
    answer.error = reply.errorMessage.toStdString();
    return answer;
  }
};

}  // namespace

std::unique_ptr<HttpTransport> MakeSystemHttpTransport() {
  return std::make_unique<QtHttpTransport>();
}

}  // namespace kivo::web
