// TI-Text firmware files: loading one in place of the current image, and dumping
// the current image as a line-wrapped hexadecimal listing or as TI-Text.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "loader/image_file_identity.h"
#include "loader/kivo_bsl_host.h"
#include "loader/ti_text_conversion.h"
#include "loader/ti_text_writer.h"
#include "transport/kivo_log.h"
#include "transport/platform.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr char kTag[] = "KivoBSL";

// Far beyond any TI-Text file for a 20-bit address space, even a generously
// spaced one; a larger file is refused before it is read into memory.
constexpr int64_t kMaxTITextFileBytes = 32 * 1024 * 1024;

// Characters per dump line.
constexpr std::size_t kDumpLineChars = 32;

int ElapsedMs(uint32_t start) {
  return static_cast<int>(MsClock() - start);
}

// Reads up to `size` bytes (less when the file shrank meanwhile): 0 or an errno.
int ReadWhole(ReadOnlyFile& file, int64_t size, std::string& data) {
  data.resize(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < data.size()) {
    const long n = file.Read(data.data() + got, data.size() - got);
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return 0;
}

// The dump layout: each "@" with its five address digits on a line of its own,
// the words of a section 32 characters to the line (a section's last, shorter
// line stays open), then the vectors after "@FFE0", eight to the line.
std::string FormatImageDump(const std::string& text, const std::array<uint32_t, 16>& vectors) {
  std::string out;
  out.reserve(text.size() + text.size() / kDumpLineChars + 128);
  std::size_t inLine = 0;
  for (std::size_t p = 0; p < text.size();) {
    if (text[p] == '@') {
      const std::size_t n = std::min<std::size_t>(6, text.size() - p);
      out.append(text, p, n);
      out += '\n';
      p += n;
      inLine = 0;
      continue;
    }
    out += text[p++];
    if (++inLine == kDumpLineChars) {
      out += '\n';
      inLine = 0;
    }
  }
  char tail[128];
  std::snprintf(tail, sizeof tail, "\n@%X\n", 0xFFE0);
  out += tail;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    std::snprintf(tail, sizeof tail, "%04X", vectors[i] & 0xFFFF);
    out += tail;
    if (i % 8 == 7) out += '\n';
  }
  return out;
}

// Writes `content` (made by `format`, which may throw std::bad_alloc) to `path` as
// the operation `what`, logging its outcome once: 1 or minus the errno (-EINVAL
// when there was nothing to write, -60 when memory ran out). A full disk or a lost
// medium must not pass for a written file.
template <typename Format>
int WriteWholeFile(const char* path, const char* what, KivoLog* log, Format format) {
  const uint32_t start = MsClock();
  std::FILE* file = path != nullptr ? OpenFile(path, "wb") : nullptr;
  if (file == nullptr) {
    const int error = path != nullptr ? errno : EINVAL;
    if (log != nullptr) {
      log->Print(kLogError, kTag, "%s got error %d trying to open datafile %s", what, error,
                 path != nullptr ? path : "");
    }
    return -error;
  }
  int result = 1;
  try {
    const std::optional<std::string> content = format();
    errno = 0;
    if (!content) {
      result = -EINVAL;
    } else if (std::fwrite(content->data(), 1, content->size(), file) != content->size()) {
      result = errno != 0 ? -errno : -EIO;
    }
  } catch (const std::bad_alloc&) {
    result = kBSLOutOfMemory;
  }
  if (std::fclose(file) != 0 && result == 1) result = -errno;

  if (log != nullptr) {
    if (result == 1) {
      log->Print(kLogSuccess, kTag, "%s wrote file %s (%d ms)", what, path, ElapsedMs(start));
    } else {
      log->Print(kLogError, kTag, "%s failed with error %d (%d ms)", what, result,
                 ElapsedMs(start));
    }
  }
  return result;
}

}  // namespace

int KivoBSLHost::BSLLoadTIFile(const char* path) {
  const uint32_t start = MsClock();
  const char* shownPath = path != nullptr ? path : "";

  // Only a regular file: a folder or a device or pipe (which may block or never end)
  // is refused.
  ReadOnlyFile file;
  if (const int error = file.Open(path, true); error != 0) {
    if (log != nullptr) {
      log->Print(kLogError, kTag, "BSLLoadTIFile got error %d trying to open datafile %s", error,
                 shownPath);
    }
    return -error;
  }
  const int64_t size = file.Size();

  // The file is converted into these; the image in use is replaced only once the
  // whole file was accepted, so a failed load changes nothing at all.
  loadProblem.clear();
  TITextProblem problem;
  int result = 1;
  std::string converted;
  std::array<uint32_t, kVectorCount> fileVectors{};
  ImageFileIdentity identity;
  if (size > kMaxTITextFileBytes) {
    result = kBSLNotTIText;
    problem.reason = "the file is larger than any firmware file (" +
                     std::to_string(kMaxTITextFileBytes / (1024 * 1024)) + " MiB)";
  } else {
    try {
      std::string data;
      converted.reserve(static_cast<std::size_t>(size) + 64);
      // Vectors the file does not give stay erased.
      fileVectors.fill(0xFFFF);
      if (const int error = ReadWhole(file, size, data); error != 0) {
        result = -error;
      } else if (data.empty() || data[0] != '@' || data.find('q') == std::string::npos) {
        // Plainly not TI-Text: refused without a log line, but the reason is kept.
        ConvertTIText(data, converted, fileVectors, &problem);
        loadProblem = problem.Describe();
        return kBSLNotTIText;
      } else {
        result = ConvertTIText(data, converted, fileVectors, &problem);
        if (result == 1) identity = IdentityFromFileName(shownPath);
      }
    } catch (const std::bad_alloc&) {
      result = kBSLOutOfMemory;
    }
  }

  if (result == 1) {
    // Nothing below can fail: the new image goes in whole.
    imageText.swap(converted);
    imageLength = static_cast<uint32_t>(imageText.size());
    vectors = fileVectors;
    imageFromFile = true;
    std::memset(imageName, 0, sizeof imageName);
    std::memcpy(imageName, identity.name.data(),
                std::min<std::size_t>(identity.name.size(), kImageNameChars));
    if (identity.type != 0) imageType = static_cast<uint8_t>(identity.type);
    imageVersion = identity.version;
    if (log != nullptr) {
      log->Print(kLogSuccess, kTag, "BSLLoadTIFile loaded file %s (%d ms)", shownPath,
                 ElapsedMs(start));
    }
  } else if (result == kBSLNotTIText) {
    loadProblem = problem.Describe();
    if (log != nullptr) {
      log->Print(kLogSuccess, kTag,
                 "BSLLoadTIFile: file %s is not a valid TI-Text file (%d ms): %s", shownPath,
                 ElapsedMs(start), loadProblem.c_str());
    }
  } else if (log != nullptr) {
    log->Print(kLogError, kTag, "BSLLoadTIFile failed with error %d (%d ms)", result,
               ElapsedMs(start));
  }
  return result;
}

int KivoBSLHost::BSLWriteTIFile(const char* path) {
  return WriteWholeFile(path, "BSLWriteTIFile", log, [this] {
    return std::optional<std::string>(FormatImageDump(imageText, vectors));
  });
}

int KivoBSLHost::BSLWriteTITextFile(const char* path) {
  return WriteWholeFile(path, "BSLWriteTITextFile", log,
                        [this] { return FormatTIText(imageText, vectors); });
}

}  // namespace kivo
