// The web services' asynchronous requests on Qt Network: the web client's requests,
// with their answers handed over as the toolkit-free HttpAnswer.
#pragma once

#include <QPointer>
#include <map>

#include "web/http_requests.h"

class QNetworkReply;

namespace kivo::web {

class WebClient;

class QtHttpRequests : public HttpRequests {
 public:
  // `client` must outlive this object.
  explicit QtHttpRequests(WebClient& client) : client_(client) {}

  RequestId Get(const std::string& path, Done done) override;
  RequestId Post(const std::string& path, const MultipartBody& body, Progress progress,
                 Done done) override;
  void Abort(RequestId request) override;

 private:
  RequestId Remember(RequestId id, QNetworkReply* reply);
  Done Finishing(RequestId id, Done done);

  WebClient& client_;
  RequestId next_ = 0;
  std::map<RequestId, QPointer<QNetworkReply>> inFlight_;
};

}  // namespace kivo::web
