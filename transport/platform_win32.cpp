/*
 * Implements the platform functions with Win32 calls. Paths turn into UTF-16 for the wide API, and
 * Windows errors turn into the errno values callers expect through `ErrnoFor`. Handles are kept as
 * `intptr_t`, where -1 is the invalid handle, and files are opened with every share mode so that
 * others can still read, write, rename or delete them, much as on POSIX. `ReplaceFileDurably`
 * creates a uniquely named file beside the target, writes and flushes it, then moves it over the
 * target with `RenameReplacing`. A lock is an exclusive byte-range lock on a handle that
 * `ReleaseFileLock` closes.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the shell's header builds on its types.
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "transport/platform.h"
#include "transport/utf16_win32.h"

namespace kivo {
namespace {

// Seconds between 1601-01-01 (the file time origin) and 1970-01-01, in 100 ns units.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;

// `INVALID_HANDLE_VALUE` becomes -1 through these casts, which is why -1 means "no handle" in
// `ReadOnlyFile`.
HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

intptr_t FromHandle(HANDLE handle) {
  return reinterpret_cast<intptr_t>(handle);
}

// The errno that callers know for a Windows error.
int ErrnoFor(DWORD error) {
  // Any error not listed here becomes EIO.
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    // Another program opened the file without letting others read it.
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_LOCK_VIOLATION:
      return EWOULDBLOCK;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

// Must be called straight after the failing call, before another API call can change the last
// error.
int LastErrno() {
  return ErrnoFor(GetLastError());
}

// Every other opener may read, write, rename or delete alongside us, as on POSIX.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The two 32-bit halves form a count of 100 ns ticks since 1601; subtracting the 1970 offset and
// dividing by 10000000 ticks per second gives Unix seconds. Example: the offset plus 10000000
// ticks gives 1.
std::time_t TimeFromFileTime(const FILETIME& time) {
  const int64_t ticks =
      (static_cast<int64_t>(time.dwHighDateTime) << 32) | static_cast<int64_t>(time.dwLowDateTime);
  return static_cast<std::time_t>((ticks - kUnixEpochInFileTime) / 10000000LL);
}

int WriteAll(HANDLE file, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD wrote = 0;
    const std::size_t left = text.size() - done;
    // Each call is capped at 0x10000000 bytes, so the count always fits the DWORD that `WriteFile`
    // takes.
    const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr)) return LastErrno();
    // A write that takes nothing would otherwise loop forever.
    if (wrote == 0) return EIO;
    done += wrote;
  }
  return 0;
}

}  // namespace

bool LocalTime(std::time_t when, std::tm* out) {
  return localtime_s(out, &when) == 0;
}

bool UtcTime(std::time_t when, std::tm* out) {
  return gmtime_s(out, &when) == 0;
}

long ProcessId() {
  return static_cast<long>(GetCurrentProcessId());
}

int ReadFileFacts(const std::string& path, FileFacts* facts) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Utf16(path).c_str(), GetFileExInfoStandard, &data)) return LastErrno();
  facts->directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Anything that is neither a folder nor marked as a device counts as regular.
  facts->regular = !facts->directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  facts->size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  facts->modified = TimeFromFileTime(data.ftLastWriteTime);
  return 0;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

int ReadOnlyFile::Open(const char* path, bool regularOnly) {
  if (path == nullptr) return EINVAL;
  // A folder does not open as a file here: say so as POSIX would.
  const DWORD attributes = GetFileAttributesW(Utf16(path).c_str());
  // The attribute test comes first, so a folder reports EISDIR rather than whatever error the open
  // would give.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  HANDLE file = CreateFileW(Utf16(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  if (regularOnly) {
    LARGE_INTEGER size{};
    int error = 0;
    // Only `FILE_TYPE_DISK` is an ordinary file; this check runs on the opened handle.
    if (GetFileType(file) != FILE_TYPE_DISK) {
      error = EINVAL;  // a device ("NUL", a port) or a pipe
    } else if (!GetFileSizeEx(file, &size)) {
      error = LastErrno();
    }
    if (error != 0) {
      CloseHandle(file);
      return error;
    }
    size_ = static_cast<int64_t>(size.QuadPart);
  }
  handle_ = FromHandle(file);
  return 0;
}

long ReadOnlyFile::Read(char* dest, std::size_t max) {
  if (handle_ == -1) return -EBADF;
  DWORD got = 0;
  // Capped so that the request fits a DWORD; the caller gets at most that many bytes and reads
  // again.
  const DWORD chunk = max > 0x10000000 ? 0x10000000 : static_cast<DWORD>(max);
  if (!ReadFile(AsHandle(handle_), dest, chunk, &got, nullptr)) {
    const DWORD error = GetLastError();
    // An end-of-file error counts as the end (0), as on POSIX.
    return error == ERROR_HANDLE_EOF ? 0 : -ErrnoFor(error);
  }
  return static_cast<long>(got);
}

int CreateNewFile(const std::string& path) {
  // `CREATE_NEW` fails with `ERROR_FILE_EXISTS` on a taken name, which `ErrnoFor` turns into
  // EEXIST.
  HANDLE file = CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  CloseHandle(file);
  return 0;
}

int MoveNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name.
  return MoveFileExW(Utf16(from).c_str(), Utf16(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0
                                                                                     : LastErrno();
}

int RemoveFile(const std::string& path) {
  return DeleteFileW(Utf16(path).c_str()) ? 0 : LastErrno();
}

int RenameReplacing(const std::string& from, const std::string& to) {
  // `MOVEFILE_WRITE_THROUGH` makes the call return only after the move has been flushed to the
  // disk.
  return MoveFileExW(Utf16(from).c_str(), Utf16(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno();
}

int ReplaceFileDurably(const std::string& path, const std::string& text, const char** step) {
  // The counter is shared by every call in every thread, so, together with the process id, each
  // attempt tries a new name.
  static std::atomic<unsigned> counter{0};
  *step = "open";
  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Up to 100 names are tried, moving on only when a name is taken; any other error ends the loop.
  // Example: if "x.new-42-0" exists, the next attempt tries "x.new-42-1".
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = path + ".new-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter.fetch_add(1));
    // A share mode of 0 keeps every other opener out while the new text is written.
    file = CreateFileW(Utf16(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  // The error reported is that of the last `CreateFileW` attempt.
  if (file == INVALID_HANDLE_VALUE) return LastErrno();
  *step = "write";
  int error = WriteAll(file, text);
  // The data is flushed to the disk before the move puts it in place of `path`.
  if (error == 0 && !FlushFileBuffers(file)) error = LastErrno();
  if (!CloseHandle(file) && error == 0) error = LastErrno();
  if (error == 0) {
    *step = "replace";
    error = RenameReplacing(temp, path);
  }
  // On any failure the temporary file goes, and `path` keeps its old text.
  if (error != 0) DeleteFileW(Utf16(temp).c_str());
  return error;
}

intptr_t LockFileExclusive(const std::string& path) {
  HANDLE file = CreateFileW(Utf16(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -LastErrno();
  // One byte far beyond any content: a lock there keeps other lockers out, as an
  // advisory lock would, without stopping anyone from reading the file.
  OVERLAPPED where{};
  where.Offset = 0;
  where.OffsetHigh = 0x7FFFFFFF;
  // `LOCKFILE_FAIL_IMMEDIATELY` makes a lock held elsewhere fail at once with a lock violation,
  // which `ErrnoFor` turns into EWOULDBLOCK.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
    const int error = LastErrno();
    CloseHandle(file);
    return -error;
  }
  return FromHandle(file);
}

void ReleaseFileLock(intptr_t lock) {
  // Closing the handle releases its lock.
  if (lock >= 0) CloseHandle(AsHandle(lock));
}

std::string UserDataLocation() {
  PWSTR folder = nullptr;
  std::string location;
  // `KF_FLAG_CREATE` makes the folder if it is not there yet.
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK) {
    location = Utf8(folder);
  }
  // The returned buffer must be freed even when the call failed; freeing a null pointer does
  // nothing.
  CoTaskMemFree(folder);
  return location;
}

std::string ProgramPath() {
  // Long paths are allowed: the buffer grows until the whole name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // With a null module this names the running program. When the buffer is too small, the name is
    // cut off and the length equals the buffer size, so only a shorter length means the whole name
    // was returned.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) return Utf8(std::wstring_view(path.data(), length));
    if (path.size() >= 32768) return std::string();
    // The buffer doubles from 260 to 520 and so on; once it reaches 33280 characters (the first
    // size of 32768 or more), a name that still fills it gives an empty result.
    path.resize(path.size() * 2);
  }
}

std::string ProgramFolder() {
  const std::string program = ProgramPath();
  if (program.empty()) return ".";
  // Both separators are accepted, since either may appear in a Windows path.
  const std::size_t slash = program.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  return program.substr(0, slash);
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  // The mode is converted too, because `_wfopen` takes both strings as UTF-16.
  return _wfopen(Utf16(path).c_str(), Utf16(mode).c_str());
}

}  // namespace kivo
