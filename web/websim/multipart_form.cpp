/*
 * Parses a multipart/form-data body strictly: BoundaryOf takes the boundary from the Content-Type
 * value, then ParseMultipartForm walks the body from delimiter to delimiter, reading each part's
 * headers and keeping its bytes unchanged. Any deviation returns a form with ok false and a
 * reason, never a partial list of parts.
 */
#include "web/websim/multipart_form.h"

#include <QList>

namespace kivo::websim {
namespace {

MultipartForm Refuse(const QString& why) {
  MultipartForm form;
  form.error = why;
  return form;
}

// The value of `key="..."` (or key=token) in a header value.
QString Parameter(const QByteArray& header, const QByteArray& key) {
  // Items are split on ';' and the key is compared ignoring case; the first match wins, and one
  // pair of surrounding quotes is removed.
  for (QByteArray item : header.split(';')) {
    item = item.trimmed();
    const int equals = item.indexOf('=');
    if (equals < 0 || item.left(equals).trimmed().toLower() != key) continue;
    QByteArray value = item.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
      value = value.mid(1, value.size() - 2);
    }
    return QString::fromUtf8(value);
  }
  return QString();
}

}  // namespace

QByteArray BoundaryOf(const QByteArray& contentType) {
  // Only the media type before the first ';' is compared, ignoring case.
  const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
  if (type != "multipart/form-data") return QByteArray();
  return Parameter(contentType, "boundary").toUtf8();
}

MultipartForm ParseMultipartForm(const QByteArray& body, const QByteArray& boundary) {
  if (boundary.isEmpty()) return Refuse(QStringLiteral("no boundary"));
  // Each part begins after "--boundary"; the last delimiter is followed by "--".
  const QByteArray delimiter = "--" + boundary;
  if (!body.startsWith(delimiter))
    return Refuse(QStringLiteral("the body does not start with its boundary"));

  MultipartForm form;
  qsizetype at = delimiter.size();
  while (true) {
    // Right after a delimiter, "--" marks the end of the form and "\r\n" the start of another
    // part.
    if (body.mid(at, 2) == "--") break;  // the closing delimiter
    if (body.mid(at, 2) != "\r\n") return Refuse(QStringLiteral("a boundary line is not ended"));
    at += 2;
    const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
    if (headersEnd < 0) return Refuse(QStringLiteral("a part has no end of headers"));
    // A part's body runs up to the CRLF that comes before the next delimiter, and that CRLF is not
    // part of the body. Example: "...\r\n\r\nhello\r\n--B" gives the body "hello".
    const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
    if (next < 0) return Refuse(QStringLiteral("a part is not closed by the boundary"));

    FormPart part;
    bool formData = false;
    // Header lines are split on '\n' and trimmed, which also removes their '\r'. An empty line
    // among them is refused as a header with no name.
    for (const QByteArray& line : body.mid(at, headersEnd - at).split('\n')) {
      const QByteArray header = line.trimmed();
      const int colon = header.indexOf(':');
      if (colon <= 0) return Refuse(QStringLiteral("a part header has no name"));
      const QByteArray name = header.left(colon).trimmed().toLower();
      const QByteArray value = header.mid(colon + 1).trimmed();
      if (name == "content-disposition") {
        formData = value.split(';').value(0).trimmed().toLower() == "form-data";
        part.name = Parameter(value, "name");
        part.fileName = Parameter(value, "filename");
      } else if (name == "content-type") {
        part.contentType = QString::fromUtf8(value);
      }
    }
    if (!formData || part.name.isEmpty()) {
      return Refuse(QStringLiteral("a part is not form data with a name"));
    }
    part.body = body.mid(headersEnd + 4, next - headersEnd - 4);
    form.parts.push_back(std::move(part));
    // Skips the CRLF and the delimiter, landing just after the next boundary.
    at = next + 2 + delimiter.size();
  }
  // at + 2 skips the closing "--"; after it only nothing or a single CRLF is allowed.
  const QByteArray rest = body.mid(at + 2);
  if (!rest.isEmpty() && rest != "\r\n")
    return Refuse(QStringLiteral("text after the closing boundary"));
  // A body that holds only the closing delimiter is refused.
  if (form.parts.empty()) return Refuse(QStringLiteral("no parts"));
  form.ok = true;
  return form;
}

}  // namespace kivo::websim
