#include "web/web_client.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace kivo::web {
namespace {

QNetworkRequest MakeRequest(const QString& baseUrl, const QString& path) {
  return MakeWebRequest(QUrl(baseUrl + (path.startsWith('/') ? path : '/' + path)));
}

// Why a request stopped before its answer, when it was not the server's doing.
enum class Stop { kNone, kAborted, kTimedOut, kTooLarge };

}  // namespace

QNetworkRequest MakeWebRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setRawHeader("Accept", kAcceptHeader);
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Automatic);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic);
  return request;
}

WebClient::WebClient(QObject* parent) : QObject(parent) {
  manager_ = new QNetworkAccessManager(this);
  manager_->setCookieJar(new QNetworkCookieJar(manager_));
}

WebClient::~WebClient() {
  // Nobody is left to hear about these requests.
  for (QNetworkReply* reply : replies_) {
    Forget(reply);
    reply->abort();
  }
}

void WebClient::SetBaseUrl(const QString& baseUrl) {
  baseUrl_ = baseUrl;
  while (baseUrl_.endsWith('/')) baseUrl_.chop(1);
}

bool WebClient::Refuse(const Done& done) {
  if (unusable_.isEmpty()) return false;
  WebReply result;
  result.errorMessage = unusable_;
  QTimer::singleShot(0, this, [done, result] { done(result); });
  return true;
}

QNetworkReply* WebClient::Get(const QString& path, Done done) {
  if (Refuse(done)) return nullptr;
  QNetworkReply* reply = manager_->get(MakeRequest(baseUrl_, path));
  Track(reply, Progress(), std::move(done));
  return reply;
}

QNetworkReply* WebClient::PostMultipart(const QString& path, QHttpMultiPart* body,
                                        Progress progress, Done done) {
  if (Refuse(done)) {
    delete body;
    return nullptr;
  }
  QNetworkReply* reply = manager_->post(MakeRequest(baseUrl_, path), body);
  body->setParent(reply);
  Track(reply, std::move(progress), std::move(done));
  return reply;
}

void WebClient::Abort(QNetworkReply* request) {
  if (!replies_.contains(request)) return;
  request->setProperty("kivoAborted", true);
  request->abort();
}

void WebClient::Forget(QNetworkReply* reply) {
  // Only our own connections: the reply's own ones carry an abort to the network
  // thread, and cutting them would leave an aborted connection open.
  disconnect(reply, nullptr, this, nullptr);
  disconnect(reply, nullptr, reply, nullptr);
}

void WebClient::Track(QNetworkReply* reply, Progress progress, Done done) {
  replies_.append(reply);
  auto stop = std::make_shared<Stop>(Stop::kNone);

  // Restarted by every byte that moves: a slow but steady upload never times out.
  auto* idle = new QTimer(reply);
  idle->setSingleShot(true);
  idle->start(timeoutMs_);
  connect(idle, &QTimer::timeout, reply, [reply, stop] {
    *stop = Stop::kTimedOut;
    reply->abort();
  });
  connect(reply, &QNetworkReply::uploadProgress, reply,
          [idle, progress = std::move(progress)](qint64 sent, qint64 total) {
            idle->start();
            if (progress && total > 0) progress(sent, total);
          });
  connect(reply, &QNetworkReply::downloadProgress, reply,
          [idle, reply, stop](qint64 received, qint64) {
            idle->start();
            if (received > static_cast<qint64>(kMaxAnswerBytes) && *stop == Stop::kNone) {
              *stop = Stop::kTooLarge;
              reply->abort();
            }
          });

  const int timeoutMs = timeoutMs_;
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, stop, timeoutMs, done = std::move(done)] {
            WebReply result;
            if (reply->isOpen()) result.body = reply->readAll();
            if (reply->property("kivoAborted").toBool()) *stop = Stop::kAborted;
            switch (*stop) {
              case Stop::kTimedOut:
                result.errorMessage = QString::fromStdString(
                    NoAnswerWithin(reply->url().host().toStdString(), timeoutMs));
                break;
              case Stop::kTooLarge:
                result.errorMessage =
                    QString::fromStdString(AnswerTooLong(reply->url().host().toStdString()));
                break;
              case Stop::kAborted:
                result.aborted = true;
                result.errorMessage = QStringLiteral("The request was cancelled.");
                break;
              case Stop::kNone:
                if (reply->error() == QNetworkReply::NoError) {
                  result.ok = true;
                } else {
                  result.errorMessage = reply->errorString();
                }
                break;
            }
            replies_.removeOne(reply);
            Forget(reply);
            reply->deleteLater();
            // Never inside the call that started or aborted the request.
            QTimer::singleShot(0, this, [done, result] { done(result); });
          });
}

}  // namespace kivo::web
