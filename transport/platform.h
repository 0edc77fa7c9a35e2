// What the operating system does differently on POSIX and on Windows, behind small
// functions the engines and front ends call: local time, the process id, file facts,
// whole-file reads, files made or moved without replacing another, durable
// replacement, exclusive file locks and the per-user folders. platform_posix.cpp
// and platform_win32.cpp implement them; the build takes the one of its platform.
// Errors are errno values (ENOENT, EACCES, EEXIST, ...) on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

namespace kivo {

// Broken-down local time and UTC of `when`; false when the system cannot give it.
bool LocalTime(std::time_t when, std::tm* out);
bool UtcTime(std::time_t when, std::tm* out);

// This process's id, for file names that two processes must not share.
long ProcessId();

struct FileFacts {
  bool regular = false;
  bool directory = false;
  int64_t size = 0;
  std::time_t modified = 0;
};
// Facts of the file `path` names (links followed): 0 or an errno.
int ReadFileFacts(const std::string& path, FileFacts* facts);

// A file opened for reading whole, closed with the object.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // 0 or an errno. With regularOnly a folder gives EISDIR and a device or pipe
  // EINVAL (neither may block the open); without it any file that opens is taken.
  int Open(const char* path, bool regularOnly);
  // The size the file had when opened (regularOnly), else 0.
  int64_t Size() const { return size_; }
  // Up to `max` bytes: the count, 0 at the end, or minus an errno.
  long Read(char* dest, std::size_t max);

 private:
  intptr_t handle_ = -1;
  int64_t size_ = 0;
};

// Every path in the program is UTF-8 text. These turn it into the standard
// library's path and back the same way on every system (a path built from a plain
// std::string would be taken as the ANSI code page on Windows).
std::filesystem::path PathFromUtf8(const std::string& text);
std::string Utf8FromPath(const std::filesystem::path& path);
// std::fopen with a UTF-8 name.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Makes the folder `path` with the folders above it, unless it is there: 0, or an
// errno (ENOTDIR when a file, not a folder, has that name).
int MakeFolders(const std::string& path);

// Makes the empty file `path` unless a file of that name exists: 0, EEXIST or an errno.
int CreateNewFile(const std::string& path);
// Gives the file `from` the name `to` unless a file has that name: 0, EEXIST or an
// errno. Never replaces a file, even one that appears meanwhile.
int MoveNoReplace(const std::string& from, const std::string& to);
// Deletes a file: 0 or an errno.
int RemoveFile(const std::string& path);
// Gives the file `from` the name `to`, replacing a file of that name in one step:
// 0 or an errno.
int RenameReplacing(const std::string& from, const std::string& to);
// Writes `text` to a new file beside `path`, flushes it to the disk and puts it in
// place of `path` in one step, so `path` holds the old or the new text, never part
// of it. 0 or an errno; `step` names what failed: "open", "write" or "replace".
int ReplaceFileDurably(const std::string& path, const std::string& text, const char** step);

// An exclusive lock on an existing file, held until released or the process ends,
// that other processes and other locks of this one respect. It does not stop others
// from reading, renaming or deleting the file. A handle of 0 or more, or minus an
// errno (-EWOULDBLOCK when another holder has it).
intptr_t LockFileExclusive(const std::string& path);
void ReleaseFileLock(intptr_t lock);

// Where the user's application data lives: $XDG_DATA_HOME or ~/.local/share on
// POSIX, the roaming application-data folder on Windows; empty when not known.
std::string UserDataLocation();
// The running program file's full path (UTF-8); empty when it cannot be found.
std::string ProgramPath();
// The folder of the running program file ("." when it cannot be found).
std::string ProgramFolder();

}  // namespace kivo
