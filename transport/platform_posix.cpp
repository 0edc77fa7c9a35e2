/*
 * Implements the platform functions with POSIX calls, returning errno values directly. File
 * descriptors are kept in the `intptr_t` handles of `ReadOnlyFile` and the file locks, where a
 * negative value means no descriptor, and closing that descriptor is what ends both.
 * `ReplaceFileDurably` puts the helpers in order: it writes a temporary file beside the target
 * with `WriteAll`, flushes it, renames it over the target and then flushes the folder that
 * `Folder` names. Paths are passed to the system as the UTF-8 bytes they already are.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "transport/platform.h"

namespace kivo {
namespace {

// The folder part of `path` ("." when it has none), for flushing a rename.
std::string Folder(const std::string& path) {
  // Examples: "logs/a.txt" gives "logs", "/a.txt" gives "/" and "a.txt" gives ".".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `write` may take fewer bytes than offered, so this loops until every byte is written. A call cut
// short by a signal (EINTR) is retried, and a call that writes nothing is reported as EIO so the
// loop cannot spin forever.
int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

bool LocalTime(std::time_t when, std::tm* out) {
  return localtime_r(&when, out) != nullptr;
}

bool UtcTime(std::time_t when, std::tm* out) {
  return gmtime_r(&when, out) != nullptr;
}

long ProcessId() {
  return static_cast<long>(getpid());
}

int ReadFileFacts(const std::string& path, FileFacts* facts) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  // A device or pipe leaves both `regular` and `directory` false.
  facts->regular = S_ISREG(info.st_mode);
  facts->directory = S_ISDIR(info.st_mode);
  facts->size = static_cast<int64_t>(info.st_size);
  facts->modified = info.st_mtime;
  return 0;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

int ReadOnlyFile::Open(const char* path, bool regularOnly) {
  if (path == nullptr) return EINVAL;
  // Non-blocking, so that opening a pipe or a device cannot hang before it is refused.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
  if (fd < 0) return errno;
  if (regularOnly) {
    struct stat info {};
    int error = 0;
    // The descriptor that was opened is checked, not the path again, so the answer describes this
    // very file.
    if (fstat(fd, &info) != 0) {
      error = errno;
    } else if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
      error = EINVAL;
    }
    if (error != 0) {
      close(fd);
      return error;
    }
    // The size is taken once, at open; later growth of the file does not change it.
    size_ = static_cast<int64_t>(info.st_size);
  }
  handle_ = fd;
  return 0;
}

long ReadOnlyFile::Read(char* dest, std::size_t max) {
  if (handle_ < 0) return -EBADF;
  for (;;) {
    const ssize_t n = read(static_cast<int>(handle_), dest, max);
    // A read cut short by a signal is retried; `read` returns 0 at the end of the file.
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -errno : static_cast<long>(n);
  }
}

int CreateNewFile(const std::string& path) {
  // With `O_CREAT | O_EXCL` the open fails with EEXIST when the name is taken, even by a symbolic
  // link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

int MoveNoReplace(const std::string& from, const std::string& to) {
  // A hard link fails on a taken name; then the old name goes.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  // A file system without hard links: rename, after making sure the name is free.
  struct stat info {};
  // `lstat` counts a link whose target is missing as a taken name too.
  if (lstat(to.c_str(), &info) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

int RenameReplacing(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ReplaceFileDurably(const std::string& path, const std::string& text, const char** step) {
  *step = "open";
  // `mkostemp` replaces the six X characters with a unique suffix and creates the file, so the
  // temporary file lies in the target's folder and the rename stays within one file system.
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  *step = "write";
  int error = WriteAll(fd, text);
  // The data must reach the disk before the rename makes `path` point at it.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    *step = "replace";
    if (rename(temp.c_str(), path.c_str()) != 0) error = errno;
  }
  // After any failure the temporary file is deleted and `path` keeps its old text.
  if (error != 0) {
    unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable.
  const int folder = open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to open or flush the folder does not fail the call, because the text is already in
  // place.
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return 0;
}

intptr_t LockFileExclusive(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  // `flock` works on a read-only descriptor. With `LOCK_NB` a lock held elsewhere gives
  // EWOULDBLOCK at once instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return -error;
  }
  return fd;
}

void ReleaseFileLock(intptr_t lock) {
  if (lock >= 0) close(static_cast<int>(lock));
}

std::string UserDataLocation() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid for the XDG variables and are ignored.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  // An unset or empty HOME leaves no location, and the result is empty.
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share";
  return std::string();
}

std::string ProgramPath() {
  std::error_code error;
  // The link /proc/self/exe names the running program; if it cannot be read, the path is empty.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : Utf8FromPath(program);
}

std::string ProgramFolder() {
  const std::filesystem::path program = PathFromUtf8(ProgramPath());
  // An empty program path has no parent, so this gives ".".
  if (!program.has_parent_path()) return ".";
  return Utf8FromPath(program.parent_path());
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

}  // namespace kivo
