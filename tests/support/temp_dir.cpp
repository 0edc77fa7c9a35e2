#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kivo::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::vector<std::string> LogMessages(const std::string& logPath) {
  std::vector<std::string> messages;
  std::string text = ReadFile(logPath);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::size_t sep = line.find(" - ");
    messages.push_back(sep == std::string::npos ? line : line.substr(sep + 3));
    start = end + 2;
  }
  return messages;
}

bool LogContains(const std::string& logPath, const std::string& needle) {
  for (const std::string& m : LogMessages(logPath)) {
    if (m.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kivo::test
