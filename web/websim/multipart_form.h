// Reads a multipart/form-data body the way a form script would: its fields and
// files in the order they came, or why the body is not well formed.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace kivo::websim {

struct FormPart {
  QString name;         // the part's form name
  QString fileName;     // empty for a plain field
  QString contentType;  // empty when the part gave none
  QByteArray body;
};

struct MultipartForm {
  bool ok = false;
  QString error;  // why the body was refused
  std::vector<FormPart> parts;
};

// The boundary from a Content-Type header value, or empty when it is not a
// multipart/form-data type with a boundary.
QByteArray BoundaryOf(const QByteArray& contentType);

MultipartForm ParseMultipartForm(const QByteArray& body, const QByteArray& boundary);

}  // namespace kivo::websim
