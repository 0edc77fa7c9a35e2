// The body of a feedback post: the form's fields in their fixed order, then the
// attached files, as multipart form data.
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

#include "web/feedback_texts.h"
#include "web/multipart_body.h"

namespace kivo::web {

struct FeedbackFields {
  QString emailTo;
  QString emailSubject;
  QString name;
  QString company;
  QString email;
  QString telephone;
  QString respondVia;
  QString registeredName;
  QString registeredCompany;
  QString softwareVersion;
  QString installationPath;
  QString computerInformation;
  QString feedback;
};

// The fields as (name, value) pairs in the order the post carries them.
std::vector<std::pair<QString, QString>> FeedbackFieldList(const FeedbackFields& fields);

struct Attachment {
  QString fileName;     // without its folder; also the part's name
  QString contentType;  // from the file name's extension
  QByteArray data;
};

struct AttachmentRead {
  bool ok = false;
  Attachment attachment;
  FileReadFailure failure = FileReadFailure::kOther;
  QString errorMessage;
};

// Reads a file to attach. A missing or empty file is kNotFound, a busy one kInUse.
AttachmentRead ReadAttachment(const QString& path);

// The multipart body.
MultipartBody BuildFeedbackPost(const FeedbackFields& fields,
                                const std::vector<Attachment>& attachments);

}  // namespace kivo::web
