#include "web/web_client.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <memory>

namespace kivo::web {
namespace {

QNetworkRequest MakeRequest(const QString& baseUrl, const QString& path) {
  return MakeWebRequest(QUrl(baseUrl + (path.startsWith('/') ? path : '/' + path)));
}

// Why a request stopped before its answer, when it was not the server's doing.
enum class Stop { kNone, kAborted, kTimedOut, kTooLarge };

// The body of a post, readable once from start to end and never rewound.
class ReadOnceDevice : public QIODevice {
 public:
  explicit ReadOnceDevice(QByteArray data) : data_(std::move(data)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return data_.size() - at_ + QIODevice::bytesAvailable();
  }
  bool reset() override { return false; }

 protected:
  qint64 readData(char* into, qint64 max) override {
    const qint64 n = std::min(max, static_cast<qint64>(data_.size()) - at_);
    std::memcpy(into, data_.constData() + at_, static_cast<size_t>(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
  qint64 at_ = 0;
};

// Qt holds no more than this of an answer that has not been read yet.
constexpr qint64 kReadBufferBytes = 64 * 1024;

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

QNetworkReply* WebClient::PostMultipart(const QString& path, const MultipartBody& body,
                                        Progress progress, Done done) {
  if (Refuse(done)) return nullptr;
  QNetworkRequest request = MakeRequest(baseUrl_, path);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArray::fromStdString(body.contentType));
  request.setHeader(QNetworkRequest::ContentLengthHeader, static_cast<qint64>(body.bytes.size()));
  // Qt would send a post again on a new connection when the first one closed
  // without an answer; a body it cannot rewind makes that an error instead.
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  auto* once = new ReadOnceDevice(QByteArray::fromStdString(body.bytes));
  QNetworkReply* reply = manager_->post(request, once);
  once->setParent(reply);
  Track(reply, std::move(progress), std::move(done), static_cast<qint64>(body.bytes.size()));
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

void WebClient::Track(QNetworkReply* reply, Progress progress, Done done, qint64 uploadSize) {
  replies_.append(reply);
  auto stop = std::make_shared<Stop>(Stop::kNone);
  // The answer is taken as it comes and reading stops at the limit: Qt itself holds
  // no more than kReadBufferBytes of it at any time.
  auto body = std::make_shared<QByteArray>();
  reply->setReadBufferSize(kReadBufferBytes);

  // Restarted by every byte that moves: a slow but steady upload never times out.
  auto* idle = new QTimer(reply);
  idle->setSingleShot(true);
  idle->start(timeoutMs_);
  connect(idle, &QTimer::timeout, reply, [reply, stop] {
    *stop = Stop::kTimedOut;
    reply->abort();
  });
  // The answer must be whole within the time-out once the request has gone out,
  // however it trickles in.
  auto* whole = new QTimer(reply);
  whole->setSingleShot(true);
  const int wholeMs = wholeTimeoutMs_ > 0 ? wholeTimeoutMs_ : timeoutMs_;
  whole->setInterval(wholeMs);
  auto wholeRanOut = std::make_shared<bool>(false);
  connect(whole, &QTimer::timeout, reply, [reply, stop, wholeRanOut] {
    *stop = Stop::kTimedOut;
    *wholeRanOut = true;
    reply->abort();
  });
  if (reply->operation() != QNetworkAccessManager::PostOperation) whole->start();
  connect(reply, &QNetworkReply::uploadProgress, reply,
          [idle, whole, uploadSize, progress = std::move(progress)](qint64 sent, qint64 total) {
            idle->start();
            // Qt counts a body read once as it goes (its "total" grows with what was
            // read): the size is the body's own.
            if (uploadSize > 0) total = uploadSize;
            if (total > 0 && sent >= total && !whole->isActive()) whole->start();
            if (progress && total > 0) progress(sent, total);
          });
  connect(reply, &QNetworkReply::readyRead, reply, [idle, reply, stop, body] {
    idle->start();
    while (reply->bytesAvailable() > 0 && *stop == Stop::kNone) {
      body->append(reply->read(kReadBufferBytes));
      if (body->size() > static_cast<qsizetype>(kMaxAnswerBytes)) {
        body->truncate(static_cast<qsizetype>(kMaxAnswerBytes));
        *stop = Stop::kTooLarge;
        reply->abort();
      }
    }
  });

  const int timeoutMs = timeoutMs_;
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, stop, body, timeoutMs, wholeMs, wholeRanOut, done = std::move(done)] {
            WebReply result;
            if (reply->isOpen() && *stop == Stop::kNone) {
              body->append(reply->read(static_cast<qint64>(kMaxAnswerBytes) - body->size()));
            }
            result.body = *body;
            if (reply->property("kivoAborted").toBool()) *stop = Stop::kAborted;
            switch (*stop) {
              case Stop::kTimedOut:
                result.errorMessage = QString::fromStdString(NoAnswerWithin(
                    reply->url().host().toStdString(), *wholeRanOut ? wholeMs : timeoutMs));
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
