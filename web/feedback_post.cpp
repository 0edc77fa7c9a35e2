#include "web/feedback_post.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <cerrno>
#include <cstring>

namespace kivo::web {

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

MultipartBody BuildFeedbackPost(const FeedbackFields& fields,
                                const std::vector<Attachment>& attachments) {
  std::vector<MultipartPart> parts;
  for (const auto& [name, value] : FeedbackFieldList(fields)) {
    parts.push_back({name.toStdString(), std::string(), std::string(), value.toStdString()});
  }
  for (const Attachment& file : attachments) {
    parts.push_back({file.fileName.toStdString(), file.fileName.toStdString(),
                     file.contentType.toStdString(), file.data.toStdString()});
  }
  return BuildMultipartBody(parts);
}

}  // namespace kivo::web
