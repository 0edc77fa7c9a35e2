/*
 * Builds the multipart body of a feedback post. FeedbackFieldList fixes the part names and their
 * order. ReadAttachment loads a file into an Attachment with a bare name and a content type from
 * ContentTypeFor. BuildFeedbackPost puts the field parts first and the file parts after them, then
 * passes all of them to BuildMultipartBody.
 */
#include "web/feedback_post.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "transport/platform.h"

namespace kivo::web {
namespace {

struct KnownType {
  const char* extension;
  const char* contentType;
};

// The kinds of file a user sends with feedback; anything else goes as plain bytes.
constexpr KnownType kKnownTypes[] = {
    {"txt", "text/plain"},      {"log", "text/plain"},        {"csv", "text/csv"},
    {"xml", "application/xml"}, {"htm", "text/html"},         {"html", "text/html"},
    {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},       {"png", "image/png"},
    {"gif", "image/gif"},       {"bmp", "image/bmp"},         {"pdf", "application/pdf"},
    {"zip", "application/zip"}, {"json", "application/json"}, {"doc", "application/msword"},
    {"rtf", "application/rtf"},
};

}  // namespace

std::vector<std::pair<std::string, std::string>> FeedbackFieldList(const FeedbackFields& f) {
  return {
      {"EmailTo", f.emailTo},
      {"EmailSubject", f.emailSubject},
      {"Name", f.name},
      {"Company Name", f.company},
      {"Email", f.email},
      {"Telephone", f.telephone},
      {"Respond Via", f.respondVia},
      {"Registered Name", f.registeredName},
      {"Registered Company", f.registeredCompany},
      {"Software Version", f.softwareVersion},
      {"Installation Path", f.installationPath},
      {"Computer Information", f.computerInformation},
      {"Feedback", f.feedback},
  };
}

std::string FileNameOf(const std::string& path) {
  // Either separator counts: "C:\a/b.txt" gives "b.txt", and a path with no separator is returned
  // unchanged.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ContentTypeFor(const std::string& fileName) {
  // Only the text after the last dot is compared, case-insensitively: "Report.TAR.LOG" gives
  // "log", which is text/plain. A missing dot, or a name ending in a dot, matches nothing.
  const std::size_t dot = fileName.find_last_of('.');
  if (dot != std::string::npos) {
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const KnownType& known : kKnownTypes) {
      if (extension == known.extension) return known.contentType;
    }
  }
  return "application/octet-stream";
}

AttachmentRead ReadAttachment(const std::string& path) {
  AttachmentRead read;
  ReadOnlyFile file;
  if (const int error = file.Open(path.c_str(), true); error != 0) {
    // ENOENT becomes kNotFound and EBUSY or ETXTBSY becomes kInUse; any other errno is kOther,
    // with the system's text for it.
    read.failure = error == ENOENT                      ? FileReadFailure::kNotFound
                   : error == EBUSY || error == ETXTBSY ? FileReadFailure::kInUse
                                                        : FileReadFailure::kOther;
    read.errorMessage = std::generic_category().message(error);
    return read;
  }
  // An oversized file is refused before reading; its failure stays kOther, and the message gives
  // the name and the size.
  if (file.Size() > kMaxSendFileBytes) {
    read.errorMessage = FileSizeErrorMessage(FileNameOf(path), file.Size());
    return read;
  }
  std::string data(static_cast<std::size_t>(file.Size()), '\0');
  std::size_t have = 0;
  while (have < data.size()) {
    const long got = file.Read(data.data() + have, data.size() - have);
    if (got < 0) {
      // Read reports an error as a negative errno.
      read.errorMessage = std::generic_category().message(static_cast<int>(-got));
      return read;
    }
    if (got == 0) break;  // it shrank since it was opened
    have += static_cast<std::size_t>(got);
  }
  // Shrinks the buffer to the bytes actually read, in case the file shrank after it was opened.
  data.resize(have);
  if (data.empty()) {
    // A file that yields no bytes is treated like a missing one.
    read.failure = FileReadFailure::kNotFound;
    return read;
  }
  read.ok = true;
  read.attachment.fileName = FileNameOf(path);
  read.attachment.contentType = ContentTypeFor(read.attachment.fileName);
  read.attachment.data = std::move(data);
  return read;
}

MultipartBody BuildFeedbackPost(const FeedbackFields& fields,
                                const std::vector<Attachment>& attachments) {
  std::vector<MultipartPart> parts;
  for (const auto& [name, value] : FeedbackFieldList(fields)) {
    // Field parts have an empty file name and content type; the file parts below use the file name
    // as both the part name and the file name.
    parts.push_back({name, std::string(), std::string(), value});
  }
  for (const Attachment& file : attachments) {
    parts.push_back({file.fileName, file.fileName, file.contentType, file.data});
  }
  return BuildMultipartBody(parts);
}

}  // namespace kivo::web
