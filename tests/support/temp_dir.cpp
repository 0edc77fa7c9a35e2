/*
 * Creates and removes a scratch folder for each test under the system temporary directory. It also
 * gives tests whole-file reads and writes, plus a reader for the program's log format. Paths
 * travel as UTF-8 strings and are converted at each filesystem call. LogMessages reads through
 * ReadFile, and LogContains reads through LogMessages, so a log that is missing reads as empty and
 * yields no messages.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "transport/platform.h"

namespace kivo::test {

TempDir::TempDir() {
  // A fresh name of random letters; create_directory tells a name already taken.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  // sizeof counts the terminating NUL, so the top index is sizeof - 2: the 36 characters give
  // indices 0 to 35, and the NUL is never picked.
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "kivo-test-";
    for (int i = 0; i < 10; ++i) name += kLetters[pick(random)];
    std::error_code error;
    if (std::filesystem::create_directory(base / name, error)) {
      path_ = Utf8FromPath(base / name);
      return;
    }
    // A name that is already taken makes create_directory return false with no error, so the loop
    // draws again; any reported error ends the retries at once and leads to the throw.
    if (error) break;
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are dropped because a destructor must not throw, so a folder that cannot be fully
  // removed stays behind.
  std::filesystem::remove_all(PathFromUtf8(path_), ignored);
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the CRLF pairs that LogMessages splits on; a file that cannot be opened
  // yields an empty string.
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(PathFromUtf8(path));
}

std::vector<std::string> LogMessages(const std::string& logPath) {
  std::vector<std::string> messages;
  std::string text = ReadFile(logPath);
  std::size_t start = 0;
  while (start < text.size()) {
    // Lines end in CRLF, and the last one may lack it: "a - b\r\nc" gives "b" and then "c". A
    // trailing CRLF leaves start equal to size, so no empty message is added.
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::size_t sep = line.find(" - ");
    // Only the first " - " splits, so a message that itself contains " - " keeps it, and a line
    // without one is kept whole.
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
