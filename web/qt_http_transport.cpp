// The blocking GET on Qt Network, for a process without an event loop of its own
// (kivobsl-cli): a core application is made for the wait when there is none.
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "web/http_transport.h"
#include "web/web_client.h"

namespace kivo::web {
namespace {

// Qt holds no more than this of an answer that has not been read yet.
constexpr qint64 kReadBufferBytes = 64 * 1024;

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

    // A manager of its own: no connection is shared, so none is ever reused and no
    // request is sent again on a fresh one after a reused one failed.
    QNetworkAccessManager manager;
    const QUrl address(QString::fromStdString(url));
    QNetworkRequest request = MakeWebRequest(address);
    request.setRawHeader("Connection", "close");
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(kReadBufferBytes);

    HttpAnswer answer;
    std::string stopped;  // why the transport gave up, when it did
    QEventLoop wait;
    QTimer idle;
    QTimer whole;
    idle.setSingleShot(true);
    whole.setSingleShot(true);
    const std::string host = address.host().toStdString();
    auto giveUp = [&](const std::string& why) {
      if (!stopped.empty()) return;
      stopped = why;
      reply->abort();
    };
    QObject::connect(&idle, &QTimer::timeout, [&] {
      giveUp(NoAnswerWithin(host, limits.idleTimeoutMs));
    });
    QObject::connect(&whole, &QTimer::timeout, [&] {
      giveUp(NoAnswerWithin(host, limits.wholeTimeoutMs));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
      idle.start();
      while (reply->bytesAvailable() > 0 && stopped.empty()) {
        const QByteArray part = reply->read(kReadBufferBytes);
        const std::size_t room = limits.maxAnswerBytes - answer.body.size();
        const std::size_t size = static_cast<std::size_t>(part.size());
        answer.body.append(part.constData(), std::min(room, size));
        if (size > room) giveUp(AnswerTooLong(host));
      }
    });
    QObject::connect(reply, &QNetworkReply::uploadProgress, [&] { idle.start(); });
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    idle.start(limits.idleTimeoutMs);
    whole.start(limits.wholeTimeoutMs);
    if (!reply->isFinished()) wait.exec();

    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!stopped.empty()) {
      answer.error = stopped;
    } else if (reply->error() != QNetworkReply::NoError) {
      answer.error = reply->errorString().toStdString();
    } else {
      answer.ok = true;
    }
    reply->deleteLater();
    return answer;
  }
};

}  // namespace

std::unique_ptr<HttpTransport> MakeSystemHttpTransport() {
  return std::make_unique<QtHttpTransport>();
}

}  // namespace kivo::web
