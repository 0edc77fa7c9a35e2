#include "web/feedback_post.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QMimeDatabase>
#include <QNetworkRequest>
#include <cerrno>
#include <cstring>

namespace kivo::web {
namespace {

// A name inside the quotes of a Content-Disposition header.
QByteArray Quoted(const QString& text) {
  QByteArray bytes = text.toUtf8();
  bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
  return '"' + bytes + '"';
}

}  // namespace

std::vector<std::pair<QString, QString>> FeedbackFieldList(const FeedbackFields& f) {
  return {
      {QStringLiteral("EmailTo"), f.emailTo},
      {QStringLiteral("EmailSubject"), f.emailSubject},
      {QStringLiteral("Name"), f.name},
      {QStringLiteral("Company Name"), f.company},
      {QStringLiteral("Email"), f.email},
      {QStringLiteral("Telephone"), f.telephone},
      {QStringLiteral("Respond Via"), f.respondVia},
      {QStringLiteral("Registered Name"), f.registeredName},
      {QStringLiteral("Registered Company"), f.registeredCompany},
      {QStringLiteral("Software Version"), f.softwareVersion},
      {QStringLiteral("Installation Path"), f.installationPath},
      {QStringLiteral("Computer Information"), f.computerInformation},
      {QStringLiteral("Feedback"), f.feedback},
  };
}

AttachmentRead ReadAttachment(const QString& path) {
  AttachmentRead read;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    const int error = errno;
    read.failure = !QFileInfo::exists(path)             ? FileReadFailure::kNotFound
                   : error == EBUSY || error == ETXTBSY ? FileReadFailure::kInUse
                                                        : FileReadFailure::kOther;
    read.errorMessage = file.errorString();
    return read;
  }
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    read.errorMessage = file.errorString();
    return read;
  }
  if (data.isEmpty()) {
    read.failure = FileReadFailure::kNotFound;
    return read;
  }
  read.ok = true;
  read.attachment.fileName = QFileInfo(path).fileName();
  read.attachment.contentType =
      QMimeDatabase()
          .mimeTypeForFile(read.attachment.fileName, QMimeDatabase::MatchExtension)
          .name();
  read.attachment.data = std::move(data);
  return read;
}

QHttpMultiPart* BuildFeedbackPost(const FeedbackFields& fields,
                                  const std::vector<Attachment>& attachments) {
  auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  for (const auto& [name, value] : FeedbackFieldList(fields)) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=") + Quoted(name));
    part.setBody(value.toUtf8());
    body->append(part);
  }
  for (const Attachment& file : attachments) {
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=") + Quoted(file.fileName) +
                       "; filename=" + Quoted(file.fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType.toLatin1());
    part.setBody(file.data);
    body->append(part);
  }
  return body;
}

}  // namespace kivo::web
