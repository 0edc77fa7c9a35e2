// The HTTP client of the web services: GET into text and POST of a multipart form
// to paths on the maker's web service, asynchronously, with fixed request headers,
// cookies kept, redirects followed (never from HTTPS down to HTTP), certificates
// checked, a time-out whenever no byte moves for a while, the same time for the
// whole answer once the request has gone out, and reading stopped at the size limit.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "web/http_transport.h"
#include "web/multipart_body.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace kivo::web {

// A request to `url` with the headers every request carries, redirects followed
// but never from HTTPS down to HTTP, cookies kept.
QNetworkRequest MakeWebRequest(const QUrl& url);

struct WebReply {
  bool ok = false;       // the request went through with an HTTP success
  QByteArray body;       // the answer (also for HTTP failures, as far as it came)
  QString errorMessage;  // why it failed
  bool aborted = false;  // stopped by Abort() or by destroying the client
};

class WebClient : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const WebReply&)>;
  // Upload progress: bytes sent so far and the upload's size.
  using Progress = std::function<void(qint64 sent, qint64 total)>;

  explicit WebClient(QObject* parent = nullptr);
  ~WebClient() override;

  // "https://host[:port]"; paths are appended to it.
  void SetBaseUrl(const QString& baseUrl);
  const QString& BaseUrl() const { return baseUrl_; }
  // Makes every request fail at once with `why` (an address that was refused);
  // an empty text makes the client usable again.
  void SetUnusable(const QString& why) { unusable_ = why; }
  void SetTimeoutMs(int timeoutMs) { timeoutMs_ = timeoutMs; }
  // The whole answer's limit once the request has gone out; the silence's when 0.
  void SetWholeTimeoutMs(int timeoutMs) { wholeTimeoutMs_ = timeoutMs; }
  int TimeoutMs() const { return timeoutMs_; }

  // Each request's `done` runs exactly once, from the event loop, never inside the
  // call that started or aborted it; not at all when the client is destroyed first.
  // The request is returned as a handle for Abort() (nullptr when the client is
  // unusable).
  QNetworkReply* Get(const QString& path, Done done);
  // `progress` runs for every upload step. The body is read once: a post that
  // fails on its connection is reported, never sent a second time.
  QNetworkReply* PostMultipart(const QString& path, const MultipartBody& body, Progress progress,
                               Done done);

  // Requests still in flight.
  int Pending() const { return static_cast<int>(replies_.size()); }
  // Closes the connection of a request still in flight; it then finishes aborted.
  void Abort(QNetworkReply* request);

 private:
  void Track(QNetworkReply* reply, Progress progress, Done done, qint64 uploadSize = 0);
  void Forget(QNetworkReply* reply);

  QNetworkAccessManager* manager_ = nullptr;
  bool Refuse(const Done& done);

  QString baseUrl_;
  QString unusable_;
  int timeoutMs_ = kDefaultWebTimeoutMs;
  int wholeTimeoutMs_ = 0;
  QList<QNetworkReply*> replies_;
};

}  // namespace kivo::web
