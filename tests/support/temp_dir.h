// A fresh temporary folder per test, removed afterwards, and small file helpers.
#pragma once

#include <string>
#include <vector>

namespace kivo::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Paths are UTF-8, as everywhere in the program.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// The messages of a log file: each line with its time stamp and " - " removed,
// so "7 Dec 2026 8:53:39 - KivoBSL: BSLAttach successful (1 tries)\r\n" becomes
// "KivoBSL: BSLAttach successful (1 tries)".
std::vector<std::string> LogMessages(const std::string& logPath);
// True when some logged message contains `needle`.
bool LogContains(const std::string& logPath, const std::string& needle);

}  // namespace kivo::test
