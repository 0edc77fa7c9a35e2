// The body of a feedback post: the form's fields in their fixed order, then the
// attached files, as multipart form data.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "web/feedback_texts.h"
#include "web/multipart_body.h"

namespace kivo::web {

struct FeedbackFields {
  std::string emailTo;
  std::string emailSubject;
  std::string name;
  std::string company;
  std::string email;
  std::string telephone;
  std::string respondVia;
  std::string registeredName;
  std::string registeredCompany;
  std::string softwareVersion;
  std::string installationPath;
  std::string computerInformation;
  std::string feedback;
};

// The fields as (name, value) pairs in the order the post carries them.
std::vector<std::pair<std::string, std::string>> FeedbackFieldList(const FeedbackFields& fields);

struct Attachment {
  std::string fileName;     // without its folder; also the part's name
  std::string contentType;  // from the file name's extension
  std::string data;
};

struct AttachmentRead {
  bool ok = false;
  Attachment attachment;
  FileReadFailure failure = FileReadFailure::kOther;
  std::string errorMessage;
};

// The last part of a path, after its last "/" or "\".
std::string FileNameOf(const std::string& path);
// The content type a file part gets from its name's extension
// ("application/octet-stream" for one not known).
std::string ContentTypeFor(const std::string& fileName);

// Reads a file to attach (a UTF-8 path). A missing or empty file is kNotFound, one
// another program holds kInUse; a file past kMaxSendFileBytes is not read.
AttachmentRead ReadAttachment(const std::string& path);

// The multipart body.
MultipartBody BuildFeedbackPost(const FeedbackFields& fields,
                                const std::vector<Attachment>& attachments);

}  // namespace kivo::web
