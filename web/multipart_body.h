// A multipart/form-data body built whole, without a toolkit: the parts in the
// order given, each field or file with its Content-Disposition (and a file's
// Content-Type), between boundaries that appear nowhere in the data.
#pragma once

#include <string>
#include <vector>

namespace kivo::web {

struct MultipartPart {
  std::string name;         // the form field's name
  std::string fileName;     // a file's name; empty for a plain field
  std::string contentType;  // a file's type; empty for a plain field
  std::string data;
};

struct MultipartBody {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string bytes;
};

MultipartBody BuildMultipartBody(const std::vector<MultipartPart>& parts);

}  // namespace kivo::web
