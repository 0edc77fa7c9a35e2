// Diagnostic log: one text file, one line per call, filtered by level.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Lets the compiler check printf-style arguments. MinGW's plain "printf" checks the
// system DLL's dialect; the build uses the C99 one (__USE_MINGW_ANSI_STDIO).
#if defined(__MINGW32__)
#define KIVO_PRINTF_FORMAT(fmt, first) __attribute__((__format__(gnu_printf, fmt, first)))
#else
#define KIVO_PRINTF_FORMAT(fmt, first) __attribute__((__format__(printf, fmt, first)))
#endif

namespace kivo {

// Log levels used across the program.
enum LogLevel : uint32_t {
  kLogOff = 0,
  kLogError = 1,     // errors and failed operations
  kLogSuccess = 10,  // successful operations and milestones
  kLogVerbose = 30,  // ports opened and closed, "no response" conditions
  kLogTraffic = 40,  // every read, write and wait of the serial driver
};

class KivoLog {
 public:
  // An empty path means "error.txt" in the current directory. A level other than
  // 0, 1, 10, 30 or 40 becomes 1. With startEmpty the file is deleted first.
  explicit KivoLog(const std::string& path = std::string(), uint32_t level = kLogError,
                   bool startEmpty = false);

  // Writes "<d Mon yyyy h:mm:ss> - <tag>: <message>\r\n". Returns the number of
  // characters written, or 0 when filtered out or the file could not be opened.
  // The level test comes before any file access.
  int Print(uint32_t level, const char* tag, const char* format, ...)
      KIVO_PRINTF_FORMAT(4, 5);

  // Accepts 0, 1, 10, 30 or 40; anything else returns false and changes nothing.
  bool SetLevel(uint32_t level);
  uint32_t Level() const { return level_; }
  bool Enabled(uint32_t level) const { return level != 0 && level <= level_; }
  const std::string& Path() const { return path_; }

  // Length of the file in bytes, or minus the errno when it cannot be read.
  long FileSize() const;

  // Cuts the file down to about its last `bytes` bytes, starting at a line start.
  bool KeepTail(long bytes);

  // The time stamp used at the start of each line, e.g. "7 Dec 2026 8:05:09".
  static std::string TimeStamp(std::time_t when);

 private:
  std::string path_;
  uint32_t level_;
};

}  // namespace kivo
