// kivobsl-websim's server: a small HTTP/1.1 server on the loopback interface that
// plays the maker's web service. It serves version-finder files from a folder,
// answers "/" for the connection test, and takes feedback posts, checking their
// multipart body and storing each one (fields and files) in a folder of its own.
// It can also answer late, fail every request, leave out "Script Completed", or
// answer with a body that trickles or never ends.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kivo::websim {

struct WebSimOptions {
  quint16 port = 0;          // 0: any free port
  QString root;              // version-finder files, served as /versionfinder/<name>
  QString store;             // feedback posts go into <store>/post-0001 and on
  int delayMs = 0;           // wait this long before every answer
  int postDelayMs = 0;       // and this long before the answer to a feedback post
  bool fail = false;         // answer every request with 500
  bool failPosts = false;    // answer feedback posts with 500
  bool noCompleted = false;  // accept posts without saying "Script Completed"
  int trickleMs = 0;         // send answers one byte every this many ms, without end
  bool endless = false;      // send answers with a body that never ends
  bool dropPosts = false;    // store feedback posts, then close without answering
  qint64 maxBodyBytes = 16 * 1024 * 1024;
};

struct WebSimAnswer {
  int status = 200;
  QByteArray reason = "OK";
  QByteArray contentType = "text/html";
  QByteArray body;
  QString note;  // added to the request's line in the output
};

class WebSimServer : public QObject {
  Q_OBJECT

 public:
  // `say` receives one line per event (listening, each request).
  WebSimServer(WebSimOptions options, std::function<void(const QString&)> say,
               QObject* parent = nullptr);

  bool Listen(QString* error);
  quint16 Port() const;

 private:
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
  };
  struct Connection {
    QByteArray buffer;
    bool headersRead = false;
    qint64 bodyBytes = 0;
    Request request;
    bool handled = false;  // the whole request has come
    bool answered = false;
  };

  void OnConnection();
  void OnReadable(QTcpSocket* socket);
  // False when the headers were refused (the socket has its answer).
  bool ReadHeaders(QTcpSocket* socket, Connection& c, qsizetype end);
  WebSimAnswer Handle(const Request& request);
  WebSimAnswer ServeFile(const QByteArray& path);
  WebSimAnswer TakeFeedback(const Request& request);
  void Answer(QTcpSocket* socket, const WebSimAnswer& answer);
  // The head of an answer without a length, then its body byte by byte or without end.
  void AnswerForever(QTcpSocket* socket);

  WebSimOptions options_;
  std::function<void(const QString&)> say_;
  QTcpServer* server_ = nullptr;
  QMap<QTcpSocket*, Connection> connections_;
  int posts_ = 0;
};

}  // namespace kivo::websim
