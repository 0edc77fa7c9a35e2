#include "transport/kivo_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "transport/platform.h"

namespace kivo {
namespace {

bool IsValidLevel(uint32_t level) {
  return level == 0 || level == 1 || level == 10 || level == 30 || level == 40;
}

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

KivoLog::KivoLog(const std::string& path, uint32_t level, bool startEmpty)
    : path_(path.empty() ? std::string("error.txt") : path),
      level_(IsValidLevel(level) ? level : kLogError) {
  if (startEmpty) std::remove(path_.c_str());
}

std::string KivoLog::TimeStamp(std::time_t when) {
  std::tm local{};
  LocalTime(when, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%d %s %d %d:%02d:%02d", local.tm_mday,
                kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec);
  return text;
}

int KivoLog::Print(uint32_t level, const char* tag, const char* format, ...) {
  // The threshold test comes first so that disabled levels cost no file access.
  if (!Enabled(level)) return 0;

  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(needed > 0 ? static_cast<std::size_t>(needed) : 0, '\0');
  if (needed > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
  va_end(args);

  std::string line = TimeStamp(std::time(nullptr));
  line += " - ";
  line += tag != nullptr ? tag : "";
  line += ": ";
  line += message;
  line += "\r\n";

  // Opened and closed per line, so the file is complete after every call.
  File file(OpenFile(path_, "ab"));
  if (!file) return 0;
  std::size_t written = std::fwrite(line.data(), 1, line.size(), file.get());
  return static_cast<int>(written);
}

bool KivoLog::SetLevel(uint32_t level) {
  if (!IsValidLevel(level)) return false;
  level_ = level;
  return true;
}

long KivoLog::FileSize() const {
  FileFacts facts;
  if (const int error = ReadFileFacts(path_, &facts); error != 0) return -error;
  if (facts.directory) return -EISDIR;  // a folder would report a nonsense length
  return static_cast<long>(facts.size);
}

bool KivoLog::KeepTail(long bytes) {
  File log(OpenFile(path_, "rb"));
  if (!log) return false;
  if (std::fseek(log.get(), 0, SEEK_END) != 0) return false;
  long size = std::ftell(log.get());
  if (size < bytes) return true;
  if (bytes < 0) return false;  // no buffer of that size; checked before the ".temp" file exists

  // Start at the first whole line inside the last `bytes` bytes.
  std::fseek(log.get(), size - bytes, SEEK_SET);
  for (int c = std::fgetc(log.get()); c != EOF && c != '\n'; c = std::fgetc(log.get())) {
  }

  std::string tempPath = path_ + ".temp";
  std::remove(tempPath.c_str());
  File temp(OpenFile(tempPath, "ab"));
  if (!temp) return false;
  // One spare byte, so that keeping nothing still reads into a real buffer.
  std::vector<char> buffer(static_cast<std::size_t>(bytes) + 1);
  std::size_t got = std::fread(buffer.data(), 1, static_cast<std::size_t>(bytes), log.get());
  bool ok = std::fwrite(buffer.data(), 1, got, temp.get()) == got;
  log.reset();
  ok = (std::fclose(temp.release()) == 0) && ok;
  if (!ok) {
    std::remove(tempPath.c_str());
    return false;
  }
  // The rename replaces the old file in one step, so the log is never missing.
  return RenameReplacing(tempPath, path_) == 0;
}

}  // namespace kivo
