/*
 * Adapts WebClient's Qt requests to HttpRequests. Each request gets an id from a counter, and its
 * reply is stored in inFlight_ under that id so that Abort can find it. The caller's done is
 * wrapped so that the entry is dropped before done runs. WebReply is copied into HttpAnswer field
 * by field.
 */
#include "web/qt_http_requests.h"

#include <QNetworkReply>

#include "web/web_client.h"

namespace kivo::web {
namespace {

HttpAnswer AnswerOf(const WebReply& reply) {
  HttpAnswer answer;
  answer.ok = reply.ok;
  answer.body = reply.body.toStdString();
  answer.error = reply.errorMessage.toStdString();
  answer.aborted = reply.aborted;
  return answer;
}

}  // namespace

// A null reply is stored as well; Abort skips it.
HttpRequests::RequestId QtHttpRequests::Remember(RequestId id, QNetworkReply* reply) {
  // A refused request has no reply to abort, but its answer still comes.
  inFlight_[id] = reply;
  return id;
}

HttpRequests::Done QtHttpRequests::Finishing(RequestId id, Done done) {
  // The callback captures this, so this object must outlive the answers to its requests.
  return [this, id, done = std::move(done)](const HttpAnswer& answer) {
    inFlight_.erase(id);
    done(answer);
  };
}

HttpRequests::RequestId QtHttpRequests::Get(const std::string& path, Done done) {
  // The counter is pre-incremented, so the first id is 1 and 0 keeps meaning no request.
  const RequestId id = ++next_;
  Done finish = Finishing(id, std::move(done));
  // Remember runs only after client_.Get returns; this relies on done never running inside that
  // call, since otherwise the erase would come before the insert and leave a stale entry.
  return Remember(id, client_.Get(QString::fromStdString(path),
                                  [finish](const WebReply& reply) { finish(AnswerOf(reply)); }));
}

HttpRequests::RequestId QtHttpRequests::Post(const std::string& path, const MultipartBody& body,
                                             Progress progress, Done done) {
  const RequestId id = ++next_;
  Done finish = Finishing(id, std::move(done));
  return Remember(id, client_.PostMultipart(
                          QString::fromStdString(path), body,
                          [progress](qint64 sent, qint64 total) {
                            // progress may be empty, so it is tested before it is called.
                            if (progress)
                              progress(static_cast<uint64_t>(sent), static_cast<uint64_t>(total));
                          },
                          [finish](const WebReply& reply) { finish(AnswerOf(reply)); }));
}

void QtHttpRequests::Abort(RequestId request) {
  const auto found = inFlight_.find(request);
  // QPointer turns null once the reply object is deleted, so an ended or refused request is
  // skipped.
  if (found == inFlight_.end() || found->second.isNull()) return;
  client_.Abort(found->second.data());
}

}  // namespace kivo::web
