/*
 * Builds a whole multipart/form-data body in one string. It picks a random boundary that no part's
 * data contains, writes each part after a boundary line with its headers and data, and then closes
 * with the final boundary.
 */
#include "web/multipart_body.h"

#include <random>

namespace kivo::web {
namespace {

// A name inside the quotes of a Content-Disposition header.
std::string Quoted(const std::string& text) {
  // Quotes, CR and LF are percent-encoded, so a name can neither end the quoted string nor break
  // the header line.
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') {
      quoted += "%22";
    } else if (c == '\r') {
      quoted += "%0D";
    } else if (c == '\n') {
      quoted += "%0A";
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

std::string RandomBoundary() {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  // sizeof counts the terminating NUL, so subtracting 2 gives the last letter's index; with 62
  // letters the range is 0 to 61.
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string boundary = "boundary_.oOo._";
  for (int i = 0; i < 32; ++i) boundary += kLetters[pick(random)];
  return boundary;
}

bool AppearsIn(const std::vector<MultipartPart>& parts, const std::string& boundary) {
  for (const MultipartPart& part : parts) {
    if (part.data.find(boundary) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

MultipartBody BuildMultipartBody(const std::vector<MultipartPart>& parts) {
  std::string boundary = RandomBoundary();
  while (AppearsIn(parts, boundary)) boundary = RandomBoundary();
  MultipartBody body;
  body.contentType = "multipart/form-data; boundary=\"" + boundary + "\"";
  for (const MultipartPart& part : parts) {
    body.bytes += "--" + boundary + "\r\n";
    // A Content-Type line is written only when the part has one, and it comes before
    // Content-Disposition.
    if (!part.contentType.empty()) body.bytes += "Content-Type: " + part.contentType + "\r\n";
    body.bytes += "Content-Disposition: form-data; name=" + Quoted(part.name);
    if (!part.fileName.empty()) body.bytes += "; filename=" + Quoted(part.fileName);
    // The CRLF after the data belongs to the next delimiter and is not part of the data.
    body.bytes += "\r\n\r\n" + part.data + "\r\n";
  }
  body.bytes += "--" + boundary + "--\r\n";
  return body;
}

}  // namespace kivo::web
