/*
 * Serves HTTP/1.1 on the loopback address with a QTcpServer. Each connection buffers bytes until
 * the headers and the Content-Length body are in, then Handle routes the request to a
 * version-finder file, the feedback form check and store, or an error page. The answer is sent
 * after an optional delay and the connection is closed; options can instead make it fail, drop it,
 * trickle it or never end it. Per-socket state lives in connections_, and each answer or drop is
 * reported as one line through the say callback.
 */
#include "web/websim/websim_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "web/websim/multipart_form.h"

namespace kivo::websim {
namespace {

// A header block that grows past this without an empty line is answered with 431.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr char kFeedbackPath[] = "/php-bin/app_feedback.php";
constexpr char kVersionFinderPrefix[] = "/versionfinder/";

// The fields every feedback post must carry.
const char* const kFeedbackFields[] = {"EmailTo",
                                       "EmailSubject",
                                       "Name",
                                       "Company Name",
                                       "Email",
                                       "Telephone",
                                       "Respond Via",
                                       "Registered Name",
                                       "Registered Company",
                                       "Software Version",
                                       "Installation Path",
                                       "Computer Information",
                                       "Feedback"};

// Builds an HTML page answer with the text HTML-escaped; the content type stays at WebSimAnswer's
// default.
WebSimAnswer Page(int status, const QByteArray& reason, const QString& text) {
  WebSimAnswer answer;
  answer.status = status;
  answer.reason = reason;
  answer.body = "<html><body><p>" + text.toHtmlEscaped().toUtf8() + "</p></body></html>\n";
  return answer;
}

// A file name safe to store under: no folders, no dots in front.
QString SafeFileName(QString name) {
  // Example: "../a/b.txt" becomes ".._a_b.txt", then "_a_b.txt"; a name made only of dots becomes
  // "unnamed".
  name.replace('/', '_').replace('\\', '_');
  while (name.startsWith('.')) name.remove(0, 1);
  return name.isEmpty() ? QStringLiteral("unnamed") : name;
}

}  // namespace

WebSimServer::WebSimServer(WebSimOptions options, std::function<void(const QString&)> say,
                           QObject* parent)
    : QObject(parent), options_(std::move(options)), say_(std::move(say)) {
  // Deleted together with this object through the parent pointer.
  server_ = new QTcpServer(this);
  connect(server_, &QTcpServer::newConnection, this, &WebSimServer::OnConnection);
}

bool WebSimServer::Listen(QString* error) {
  if (!server_->listen(QHostAddress::LocalHost, options_.port)) {
    *error = server_->errorString();
    return false;
  }
  return true;
}

quint16 WebSimServer::Port() const {
  return server_->serverPort();
}

void WebSimServer::OnConnection() {
  // Takes every queued connection, since one newConnection signal can stand for several.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connections_.insert(socket, Connection{});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      // take removes the state, so a delayed send that fires later finds no entry and does
      // nothing.
      const Connection c = connections_.take(socket);
      if (c.headersRead && !c.answered) {
        say_(QString::fromLatin1(c.request.method + ' ' + c.request.path) +
             QStringLiteral(" dropped: the client closed the connection before the answer"));
      }
      // deleteLater and not delete, because the socket is still emitting this signal.
      socket->deleteLater();
    });
  }
}

void WebSimServer::OnReadable(QTcpSocket* socket) {
  if (!connections_.contains(socket)) return;
  Connection& c = connections_[socket];
  // Once a request is handled or answered, later bytes are read and thrown away, so the socket's
  // buffer stops growing.
  if (c.handled || c.answered) {
    socket->readAll();
    return;
  }
  c.buffer += socket->readAll();
  if (!c.headersRead) {
    const qsizetype end = c.buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      if (c.buffer.size() > kMaxHeaderBytes) {
        c.answered = true;
        Answer(socket, Page(431, "Request Header Fields Too Large", "Headers too long"));
      }
      return;
    }
    // ReadHeaders removes the header block from the buffer and leaves only body bytes; for a bad
    // request it answers itself and returns false.
    if (!ReadHeaders(socket, c, end)) return;
  }
  // Waits for further reads until Content-Length bytes are in; any bytes beyond that are dropped
  // by the clear() below.
  if (c.buffer.size() < c.bodyBytes) return;

  c.request.body = c.buffer.left(c.bodyBytes);
  c.buffer.clear();
  c.handled = true;
  // A copy, because the delayed lambda may run after connections_ has changed, when the reference
  // c may no longer be valid.
  const Request request = c.request;
  const WebSimAnswer answer = Handle(request);
  // Handle runs first, so a dropped post is still checked and stored before the connection is cut.
  const bool drop = options_.dropPosts && request.path.startsWith(kFeedbackPath);
  auto send = [this, socket, answer, drop, request] {
    // The timer uses the socket as its context, so deleting the socket cancels it; this check
    // covers the time between disconnection and deletion.
    if (!connections_.contains(socket)) return;  // the client went away meanwhile
    connections_[socket].answered = true;
    if (drop) {
      // Taken and stored, then the connection closes without a word.
      say_(QString::fromLatin1(request.method + ' ' + request.path + ' ') +
           QStringLiteral("dropped"));
      socket->abort();
      return;
    }
    Answer(socket, answer);
  };
  // Example: --delay 100 --post-delay 400 waits 500 ms before answering a feedback post and 100 ms
  // for any other request.
  const int delayMs =
      options_.delayMs + (request.path.startsWith(kFeedbackPath) ? options_.postDelayMs : 0);
  if (delayMs > 0) {
    QTimer::singleShot(delayMs, socket, send);
  } else {
    send();
  }
}

bool WebSimServer::ReadHeaders(QTcpSocket* socket, Connection& c, qsizetype end) {
  const QList<QByteArray> lines = c.buffer.left(end).split('\n');
  // The request line, such as "GET /versionfinder/x HTTP/1.1", must split into exactly three
  // words.
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  // Marked as read before the checks, so a refused request is never parsed a second time.
  c.headersRead = true;
  c.buffer.remove(0, end + 4);
  if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
    c.answered = true;
    Answer(socket, Page(400, "Bad Request", QStringLiteral("Not an HTTP request")));
    return false;
  }
  c.request.method = first[0];
  c.request.path = first[1];
  // Header names are lower-cased, so the lookups below use lower-case keys; lines with no name
  // before ':' are skipped.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const int colon = lines[i].indexOf(':');
    if (colon > 0) {
      c.request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
    }
  }
  // Chunked bodies are not read; only a body with a Content-Length is accepted.
  if (c.request.headers.contains("transfer-encoding")) {
    c.answered = true;
    Answer(socket, Page(411, "Length Required", QStringLiteral("Send a Content-Length")));
    return false;
  }
  bool ok = true;
  // A missing Content-Length means an empty body.
  c.bodyBytes = c.request.headers.value("content-length", "0").toLongLong(&ok);
  if (!ok || c.bodyBytes < 0 || c.bodyBytes > options_.maxBodyBytes) {
    c.answered = true;
    Answer(socket, Page(413, "Payload Too Large", QStringLiteral("The body is too large")));
    return false;
  }
  return true;
}

WebSimAnswer WebSimServer::Handle(const Request& request) {
  if (options_.fail) {
    return Page(500, "Internal Server Error", QStringLiteral("The service is failing on purpose"));
  }
  // The query is ignored for routing.
  const QByteArray path = request.path.split('?').value(0);
  // The feedback path is matched before the method, so any method other than POST on it gets 405
  // with the feedback message rather than the GET-only one.
  if (path == kFeedbackPath) {
    if (request.method != "POST") {
      return Page(405, "Method Not Allowed", QStringLiteral("Post the feedback form"));
    }
    if (options_.failPosts) {
      return Page(500, "Internal Server Error", QStringLiteral("Posts fail on purpose"));
    }
    return TakeFeedback(request);
  }
  if (request.method != "GET") return Page(405, "Method Not Allowed", QStringLiteral("GET only"));
  if (path == "/") {
    return Page(200, "OK", QStringLiteral("KivoBSL stand-in web service"));
  }
  if (path.startsWith(kVersionFinderPrefix)) return ServeFile(path);
  return Page(404, "Not Found", QStringLiteral("Nothing here"));
}

WebSimAnswer WebSimServer::ServeFile(const QByteArray& path) {
  // sizeof counts the terminating NUL, hence the - 1. Example: "/versionfinder/app.txt" gives
  // "app.txt".
  const QString name = QString::fromUtf8(path.mid(sizeof kVersionFinderPrefix - 1));
  // Names with '/' or a leading dot are refused, so ".." and subfolders are never looked up.
  if (options_.root.isEmpty() || name.isEmpty() || name.contains('/') || name.startsWith('.')) {
    return Page(404, "Not Found", QStringLiteral("No such version finder"));
  }
  QFile file(QDir(options_.root).filePath(name));
  if (!file.open(QIODevice::ReadOnly)) {
    return Page(404, "Not Found", QStringLiteral("No such version finder"));
  }
  WebSimAnswer answer;
  answer.contentType = "text/plain";
  // The body is the file's bytes exactly as stored.
  answer.body = file.readAll();
  return answer;
}

WebSimAnswer WebSimServer::TakeFeedback(const Request& request) {
  const MultipartForm form =
      ParseMultipartForm(request.body, BoundaryOf(request.headers.value("content-type")));
  if (!form.ok) {
    return Page(400, "Bad Request", QStringLiteral("Bad multipart body: ") + form.error);
  }
  QSet<QString> names;
  // Only plain fields count, so a file part that carries a required name does not satisfy the
  // check.
  for (const FormPart& part : form.parts) {
    if (part.fileName.isEmpty()) names.insert(part.name);
  }
  // Every listed field must be present; extra fields are allowed.
  for (const char* field : kFeedbackFields) {
    if (!names.contains(QString::fromLatin1(field))) {
      return Page(400, "Bad Request", QStringLiteral("Missing field: ") + QLatin1String(field));
    }
  }

  // The counter also grows when no store folder is set, so the logged note numbers posts the same
  // way. Example: the seventh post is "post-0007".
  ++posts_;
  const QString postName = QStringLiteral("post-%1").arg(posts_, 4, 10, QLatin1Char('0'));
  if (!options_.store.isEmpty()) {
    QDir post(QDir(options_.store).filePath(postName));
    // Creates the post folder and its files subfolder in one step.
    if (!post.mkpath(QStringLiteral("files"))) {
      return Page(500, "Internal Server Error", QStringLiteral("Cannot store the post"));
    }
    QJsonArray fields;
    QJsonArray files;
    for (const FormPart& part : form.parts) {
      if (part.fileName.isEmpty()) {
        fields.append(QJsonObject{{"name", part.name}, {"value", QString::fromUtf8(part.body)}});
        continue;
      }
      // Only the stored path is made safe; the record keeps the file name as the form sent it.
      const QString stored = QStringLiteral("files/") + SafeFileName(part.fileName);
      QFile out(post.filePath(stored));
      if (!out.open(QIODevice::WriteOnly) || out.write(part.body) != part.body.size()) {
        return Page(500, "Internal Server Error", QStringLiteral("Cannot store a file"));
      }
      files.append(QJsonObject{{"name", part.name},
                               {"fileName", part.fileName},
                               {"contentType", part.contentType},
                               {"size", static_cast<double>(part.body.size())},
                               {"stored", stored}});
    }
    // Fields and files keep the order in which the form sent them.
    QJsonObject record{{"path", QString::fromUtf8(request.path)},
                       {"contentType", QString::fromUtf8(request.headers.value("content-type"))},
                       {"userAgent", QString::fromUtf8(request.headers.value("user-agent"))},
                       {"fields", fields},
                       {"files", files}};
    QFile json(post.filePath(QStringLiteral("post.json")));
    if (!json.open(QIODevice::WriteOnly)) {
      return Page(500, "Internal Server Error", QStringLiteral("Cannot store the post"));
    }
    json.write(QJsonDocument(record).toJson());
  }
  // --no-completed still answers 200 but leaves the "Script Completed" text out of the body.
  WebSimAnswer answer = options_.noCompleted
                            ? Page(200, "OK", QStringLiteral("Your feedback was received."))
                            : Page(200, "OK", QStringLiteral("Feedback stored. Script Completed"));
  // The note is appended to the logged request line.
  answer.note = QStringLiteral("stored ") + postName;
  return answer;
}

void WebSimServer::AnswerForever(QTcpSocket* socket) {
  // No Content-Length is sent, so the body ends only when the connection closes.
  socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n");
  if (connections_.contains(socket)) {
    const Request& r = connections_[socket].request;
    say_(QString::fromLatin1(r.method + ' ' + r.path + ' ') +
         (options_.endless ? QStringLiteral("200 endless") : QStringLiteral("200 trickling")));
  }
  if (options_.endless) {
    // Another block whenever the last one has gone out, until the client closes.
    const QByteArray block(64 * 1024, 'x');
    auto more = [socket, block] {
      // Writes only while less than one block is queued, so at most about two blocks wait in the
      // socket's buffer.
      if (socket->bytesToWrite() < block.size()) socket->write(block);
    };
    // Uses the socket as context, so the refilling stops when the socket is deleted.
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
    return;
  }
  // The timer is the socket's child and is deleted with it.
  auto* drip = new QTimer(socket);
  connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
  drip->start(options_.trickleMs);
}

void WebSimServer::Answer(QTcpSocket* socket, const WebSimAnswer& answer) {
  // Trickle and endless modes replace every answer, error pages included.
  if (options_.trickleMs > 0 || options_.endless) {
    AnswerForever(socket);
    return;
  }
  QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + answer.reason +
                    "\r\nContent-Type: " + answer.contentType + "; charset=utf-8" +
                    "\r\nContent-Length: " + QByteArray::number(answer.body.size()) +
                    "\r\nConnection: close\r\n\r\n";
  socket->write(head + answer.body);
  // Closes once the queued bytes are written, in line with the Connection: close header.
  socket->disconnectFromHost();
  // Skips the log line when the socket's entry is already gone.
  if (connections_.contains(socket)) {
    const Request& r = connections_[socket].request;
    QString line =
        QString::fromLatin1(r.method + ' ' + r.path + ' ') + QString::number(answer.status);
    if (!answer.note.isEmpty()) line += ' ' + answer.note;
    say_(line);
  }
}

}  // namespace kivo::websim
