/*
 * Keeps sensor-settings captures as files under the data folder: in unfinished/, in archive/, and
 * as settings files at the top of the data folder. A capture starts under a hidden name from
 * NewCapturePath and is written by the caller. KeepCapture then adds the port, locks the file, and
 * moves it to a lasting name without replacing any file. Finish later moves it to the archive and
 * drops the lock. Locks sit in the Claims map keyed by the exact path string, so every path the
 * store builds or lists is spelled the same way. Listing reads each settings file, and Candidates
 * filters and orders the unfinished ones for a sensor using the free functions at the end.
 */
#include "protocol/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "protocol/info_file.h"
#include "protocol/protocol_log.h"
#include "transport/platform.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".settings.txt";
// Sensor type whose first calibration IsPoorerThan leaves out of the comparison.
constexpr uint8_t kTypeRQ4 = 94;
// Where the model stands in an identification (after the 8-character vendor).
constexpr std::size_t kModelOffset = 8;
// Six characters of model: an identification shorter than 14 characters (8 + 6) has no model.
constexpr std::size_t kModelChars = 6;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTime(now, &local);
  char stamp[32];
  // Digits with one hyphen (8 + 1 + 6 = 15 characters, well within 32), used in capture names.
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

// A serial number as part of a file name: letters, digits, "-", "_" and "."; anything
// else becomes "_". A sensor without one is "no-sn".
std::string NamePart(const std::string& sn) {
  if (sn.empty()) return "no-sn";
  std::string part;
  // At most the first 40 characters are kept, and "." is kept only after the first character. So
  // ".A7" gives "_A7", and a filed name never starts hidden.
  for (char c : sn.substr(0, 40)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || (c == '.' && !part.empty());
    part.push_back(plain ? c : '_');
  }
  return part;
}

std::string Model(const std::string& identity) {
  // An empty model is treated by CaptureIdentityOf as no evidence either way.
  if (identity.size() < kModelOffset + kModelChars) return std::string();
  return identity.substr(kModelOffset, kModelChars);
}

// Always returns false, so a caller can end with return Fail(...); a null error only skips the
// record.
bool Fail(StoreError* error, int code, const std::string& folder) {
  if (error != nullptr) {
    error->code = code;
    error->folder = folder;
  }
  return false;
}

bool MakeFolder(const std::string& folder, KivoLog* log, StoreError* error) {
  // MakeFolders gives 0 or a system error number, which is shown through generic_category and
  // stored in the error.
  const int made = MakeFolders(folder);
  if (made == 0) return true;
  ProtocolLog(log, kLogError, "SettingsStore could not make the folder %s (%s)", folder.c_str(),
              std::generic_category().message(made).c_str());
  return Fail(error, made, folder);
}

// Hidden names in the store's folders belong to work in progress: a fresh capture
// before it is claimed, a file being written.
bool IsHidden(const std::string& name) {
  // List skips hidden files, and RemoveLeftovers deletes them only once they are stale.
  return !name.empty() && name[0] == '.';
}

}  // namespace

std::string StoreError::Describe() const {
  const std::string reason = std::strerror(code);
  // ENOSPC, and EDQUOT where the platform defines it, are reported as a full folder; every other
  // code as an unwritable one.
  if (code == ENOSPC
#ifdef EDQUOT
      || code == EDQUOT
#endif
  ) {
    return "the data folder " + folder + " is full (" + reason + ")";
  }
  return "the data folder " + folder + " cannot be written (" + reason + ")";
}

struct SettingsStore::Claims {
  std::map<std::string, intptr_t> held;  // path when claimed -> its lock
  // Destroying the store releases every lock still held, so a run's claims end with its store at
  // the latest.
  ~Claims() {
    for (const auto& [path, lock] : held) ReleaseFileLock(lock);
  }
};

SettingsStore::SettingsStore(std::string dataFolder, KivoLog* log)
    : dataFolder_(std::move(dataFolder)), log_(log), claims_(std::make_unique<Claims>()) {}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::UnfinishedFolder() const {
  return dataFolder_ + "/unfinished";
}

std::string SettingsStore::ArchiveFolder() const {
  return dataFolder_ + "/archive";
}

bool SettingsStore::CheckWritable(StoreError* error) {
  // The folders are checked in turn; the first failure stops the check and is the one reported.
  for (const std::string& folder : {UnfinishedFolder(), ArchiveFolder()}) {
    if (!MakeFolder(folder, log_, error)) return false;
    // A file with something in it: a full disk still lets an empty one be made.
    const std::string probe = folder + "/.probe-" + std::to_string(ProcessId());
    const char* step = "open";
    // step names the stage that failed, starting as "open", for the log message.
    const int failed = ReplaceFileDurably(probe, std::string(512, ' '), &step);
    // The probe is removed whether or not the write worked, so no probe outlives the check.
    RemoveFile(probe);
    if (failed != 0) {
      ProtocolLog(log_, kLogError, "SettingsStore cannot %s a file in %s (%s)", step,
                  folder.c_str(), std::strerror(failed));
      return Fail(error, failed, folder);
    }
  }
  return true;
}

int SettingsStore::RemoveLeftovers(std::time_t now) {
  // The test is strictly greater: a hidden file modified 660 seconds before now is removed, one
  // modified exactly 600 seconds before is kept.
  constexpr std::time_t kStaleSeconds = 10 * 60;
  int removed = 0;
  for (const std::string& folder : {UnfinishedFolder(), ArchiveFolder()}) {
    std::error_code error;
    // A missing or unreadable folder ends its own loop quietly; the other folder is still scanned.
    for (fs::directory_iterator it(PathFromUtf8(folder), error), end; !error && it != end; it.increment(error)) {
      const std::string name = Utf8FromPath(it->path().filename());
      const std::string path = folder + "/" + name;
      FileFacts facts;
      // Files whose facts cannot be read, and anything that is not a regular file, are left alone.
      if (ReadFileFacts(path, &facts) != 0 || !facts.regular) continue;
      bool leftover = false;
      if (IsHidden(name)) {
        leftover = now - facts.modified > kStaleSeconds;
      } else if (facts.size == 0 && EndsWith(name, kSuffix) && !Holds(path)) {
        // Earlier versions made the capture file empty before the capture: one that
        // stayed empty was never a capture. A run that still holds it keeps it.
        const intptr_t lock = LockFileExclusive(path);
        // Getting the exclusive lock shows that no other run holds the file; the lock is let go
        // again before the file is removed.
        leftover = lock >= 0;
        ReleaseFileLock(lock);
      }
      // Only files actually removed are counted and logged.
      if (leftover && RemoveFile(path) == 0) {
        ProtocolLog(log_, kLogSuccess, "SettingsStore removed %s, left by a run that was stopped",
                    path.c_str());
        ++removed;
      }
    }
  }
  return removed;
}

std::string SettingsStore::NewCapturePath(StoreError* error) {
  const std::string folder = UnfinishedFolder();
  if (!MakeFolder(folder, log_, error)) return std::string();
  // The hidden stem keeps the new file out of every run's List and Candidates until KeepCapture
  // names it.
  const std::string base =
      folder + "/.capture-" + LocalStamp() + "-" + std::to_string(ProcessId());
  int failed = 0;
  // Numbers 1 to 999 are tried: a name that exists moves on to the next number, and any other
  // error stops at once. With all 999 taken, the error logged is EEXIST.
  for (int n = 1; n < 1000; ++n) {
    const std::string path = base + "-" + std::to_string(n) + kSuffix;
    failed = CreateNewFile(path);
    if (failed == 0) return path;
    if (failed != EEXIST) break;
  }
  ProtocolLog(log_, kLogError, "SettingsStore could not make a capture file in %s (%s)",
              folder.c_str(), std::strerror(failed));
  Fail(error, failed, folder);
  return std::string();
}

// Moves `path` into `folder` as "<stem>.settings.txt" ("<stem>-2..." while taken)
// without ever replacing a file. Returns the new path, or empty.
std::string SettingsStore::MoveInto(const std::string& path, const std::string& folder,
                                    const std::string& stem, StoreError* failure) {
  if (!MakeFolder(folder, log_, failure)) return std::string();
  int error = 0;
  for (int n = 1; n < 1000; ++n) {
    // The first try is "<stem>.settings.txt", then "<stem>-2.settings.txt",
    // "<stem>-3.settings.txt" and so on.
    const std::string target =
        folder + "/" + stem + (n == 1 ? "" : "-" + std::to_string(n)) + kSuffix;
    error = MoveNoReplace(path, target);
    if (error == 0) return target;
    // An EEXIST moves on to the next number, so two runs filing the same serial number in the same
    // second end with different names; any other error gives up.
    if (error != EEXIST) break;
  }
  ProtocolLog(log_, kLogError, "SettingsStore could not move %s into %s (%s)", path.c_str(),
              folder.c_str(), std::strerror(error));
  Fail(failure, error, folder);
  return std::string();
}

std::string SettingsStore::KeepCapture(const std::string& path, const SensorSettings& settings,
                                       bool unfinished, const std::string& port,
                                       StoreError* error) {
  // Blank settings are deleted only when bound for the archive; a blank unfinished capture is
  // still kept and claimed. The empty result then carries no error.
  if (!unfinished && IsBlank(settings)) {
    RemoveFile(path);
    ProtocolLog(log_, kLogVerbose, "SettingsStore kept no file of blank settings (%s)",
                path.c_str());
    return std::string();
  }
  // The port goes in while the file is still hidden; rewriting gives it a new
  // identity, so the lock is taken after.
  if (!port.empty()) {
    const int written = WriteSettingsFile(settings, path.c_str(), log_, port);
    // Any other negative result is a negated system error number, stored positive in the error.
    if (written < 0 && written != kInfoFileBadValue) {  // a port no file can hold: left out
      Fail(error, -written, UnfinishedFolder());
      return std::string();
    }
  }
  // Claimed before it has a name other runs look at.
  if (unfinished && !Claim(path)) {
    ProtocolLog(log_, kLogError, "SettingsStore could not claim its own capture %s",
                path.c_str());
    Fail(error, EBUSY, UnfinishedFolder());
    return std::string();
  }
  // A serial number "A/7" gives a stem "A_7-" plus the local stamp; no serial number gives
  // "no-sn-" plus the stamp.
  const std::string stem = NamePart(settings.sn) + "-" + LocalStamp();
  const std::string filed =
      MoveInto(path, unfinished ? UnfinishedFolder() : ArchiveFolder(), stem, error);
  // Only a claimed capture is in the map, so an archived one made here skips this. If the move
  // failed, the lock is let go, since nothing under a lasting name holds it.
  auto held = claims_->held.find(path);
  if (held != claims_->held.end()) {
    const intptr_t lock = held->second;
    claims_->held.erase(held);
    if (filed.empty()) {
      ReleaseFileLock(lock);
    } else {
      claims_->held[filed] = lock;  // the lock goes with the file
    }
  }
  if (filed.empty()) return filed;
  ProtocolLog(log_, kLogSuccess, "SettingsStore saved the capture of serial number \"%s\" as %s",
              settings.sn.c_str(), filed.c_str());
  return filed;
}

std::string SettingsStore::Archive(const SensorSettings& settings, const std::string& port,
                                   StoreError* error) {
  const std::string folder = ArchiveFolder();
  if (!MakeFolder(folder, log_, error)) return std::string();
  // A hidden temporary named by process id; if the run dies, RemoveLeftovers deletes it once it is
  // ten minutes old.
  const std::string temp = folder + "/.new-" + std::to_string(ProcessId());
  const int written = WriteSettingsFile(settings, temp.c_str(), log_, port);
  if (written < 0) {
    RemoveFile(temp);
    // Unlike KeepCapture, a port the file cannot hold fails the archive, reported as EINVAL; other
    // failures are negated back to the system error number.
    Fail(error, written == kInfoFileBadValue ? EINVAL : -written, folder);
    return std::string();
  }
  const std::string filed =
      MoveInto(temp, folder, NamePart(settings.sn) + "-" + LocalStamp(), error);
  if (!filed.empty()) {
    ProtocolLog(log_, kLogSuccess,
                "SettingsStore archived the settings of serial number \"%s\" as %s",
                settings.sn.c_str(), filed.c_str());
  }
  return filed;
}

// Earlier versions kept the file of an unfinished run beside the new one as
// "<name>.settings.txt.kept-<time>": those are captures too.
static bool IsKeptCopy(const std::string& name) {
  // The marker may stand anywhere in the name, as in "A7.settings.txt.kept-X".
  return name.find(std::string(kSuffix) + ".kept-") != std::string::npos;
}

std::vector<StoredCapture> SettingsStore::List(const std::string& folder, bool unfinished) const {
  std::vector<StoredCapture> found;
  std::error_code error;
  // Only the top of the data folder accepts such kept copies; names in unfinished/ and archive/
  // must end in the suffix.
  const bool top = folder == dataFolder_;
  for (fs::directory_iterator it(PathFromUtf8(folder), error), end; !error && it != end; it.increment(error)) {
    const std::string name = Utf8FromPath(it->path().filename());
    if (name.empty() || IsHidden(name)) continue;
    if (!EndsWith(name, kSuffix) && !(top && IsKeptCopy(name))) continue;
    FileFacts facts;
    // Spelled as the store spells the paths it makes, so that a listed capture and
    // the same capture claimed under its own path compare equal on every platform.
    const std::string path =
        folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    // Empty, non-regular or unreadable files are never listed.
    if (ReadFileFacts(path, &facts) != 0 || !facts.regular || facts.size == 0) continue;
    StoredCapture capture;
    capture.path = path;
    capture.unfinished = unfinished;
    capture.savedAt = facts.modified;
    const int read = ReadSettingsFile(path.c_str(), &capture.settings, &capture.port);
    // A file that fails to read is logged and left out, and the listing goes on.
    if (read < 0) {
      ProtocolLog(log_, kLogVerbose, "SettingsStore passed over %s (error %d)", path.c_str(), read);
      continue;
    }
    found.push_back(std::move(capture));
  }
  return found;
}

static void NewestFirst(std::vector<StoredCapture>& captures) {
  std::stable_sort(captures.begin(), captures.end(),
                   [](const StoredCapture& a, const StoredCapture& b) {
                     // Equal modification times fall back to descending path order, so the result
                     // does not depend on the order the directory yields.
                     if (a.savedAt != b.savedAt) return a.savedAt > b.savedAt;
                     return a.path > b.path;
                   });
}

std::vector<StoredCapture> SettingsStore::Unfinished() const {
  std::vector<StoredCapture> found = List(UnfinishedFolder(), true);
  // Settings files at the top of the data folder count as unfinished too; both lists are then
  // ordered together by time.
  std::vector<StoredCapture> earlier = List(dataFolder_, true);
  found.insert(found.end(), earlier.begin(), earlier.end());
  NewestFirst(found);
  return found;
}

std::vector<StoredCapture> SettingsStore::Archived() const {
  std::vector<StoredCapture> found = List(ArchiveFolder(), false);
  NewestFirst(found);
  return found;
}

bool SettingsStore::IsUnfinishedCapture(const std::string& path) const {
  std::error_code error;
  // Only the parent folder is compared, made absolute and canonical, so different spellings of the
  // same folder match; any error counts as not unfinished.
  const fs::path folder =
      fs::weakly_canonical(fs::absolute(PathFromUtf8(path), error).parent_path(), error);
  if (error) return false;
  for (const std::string& unfinished : {UnfinishedFolder(), dataFolder_}) {
    std::error_code ignored;
    // A folder that cannot be resolved simply fails to match.
    if (fs::weakly_canonical(fs::absolute(PathFromUtf8(unfinished), ignored), ignored) == folder) {
      return true;
    }
  }
  return false;
}

bool SettingsStore::Holds(const std::string& path) const {
  // An exact string match: a claim made under one spelling of a path is not found under another.
  return claims_->held.count(path) != 0;
}

bool SettingsStore::Claim(const std::string& path) {
  // Claiming a path already held succeeds without taking a second lock.
  if (claims_->held.count(path) != 0) return true;
  const intptr_t lock = LockFileExclusive(path);
  if (lock < 0) {
    // Only a lock held elsewhere is logged; any other failure, such as a missing file, returns
    // false quietly.
    if (lock == -EWOULDBLOCK) {
      ProtocolLog(log_, kLogVerbose, "SettingsStore: %s is in use by another run", path.c_str());
    }
    return false;
  }
  claims_->held[path] = lock;
  return true;
}

std::string SettingsStore::Finish(const std::string& path, StoreError* error) {
  const std::string name = Utf8FromPath(PathFromUtf8(path).filename());
  std::string stem = name;
  // The first ".settings.txt" is cut wherever it stands, so "A7.settings.txt.kept-X" is filed as
  // "A7.kept-X.settings.txt".
  const std::size_t suffix = stem.find(kSuffix);
  if (suffix != std::string::npos) stem.erase(suffix, std::strlen(kSuffix));
  SensorSettings settings;
  std::string filed;
  // Only a file that reads and is blank is deleted; one that cannot be read is still moved to the
  // archive.
  if (ReadSettingsFile(path.c_str(), &settings) > 0 && IsBlank(settings)) {
    // Erased or default settings are no sensor's own: nothing to keep.
    if (RemoveFile(path) == 0) {
      ProtocolLog(log_, kLogSuccess, "SettingsStore removed %s: it held blank settings",
                  path.c_str());
    }
  } else {
    filed = MoveInto(path, ArchiveFolder(), stem, error);
  }
  // The lock goes in every case, after the move or delete; if the move failed, the file stays
  // unfinished but is no longer held.
  auto held = claims_->held.find(path);
  if (held != claims_->held.end()) {
    ReleaseFileLock(held->second);
    claims_->held.erase(held);
  }
  if (!filed.empty()) {
    ProtocolLog(log_, kLogSuccess, "SettingsStore archived %s as %s", path.c_str(), filed.c_str());
  }
  return filed;
}

bool IsPoorerThan(const SensorSettings& fresh, const SensorSettings& saved) {
  auto lost = [](const std::string& now, const std::string& before) {
    return now.empty() && !before.empty();
  };
  if (lost(fresh.sn, saved.sn)) return true;
  // For an RQ-4 capture (type 94), losing the first calibration alone never marks the fresh
  // settings poorer.
  if (saved.sensorType != kTypeRQ4 && lost(fresh.calibration, saved.calibration)) return true;
  if (lost(fresh.calibration2, saved.calibration2)) return true;
  // A saved valid XO calibration makes the fresh settings poorer when they have none valid or have
  // lost its text.
  if (saved.calibrationXOValid &&
      (!fresh.calibrationXOValid || lost(fresh.calibrationXO, saved.calibrationXO))) {
    return true;
  }
  // Fresh address '0' with saved '3' gives true; fresh '3' with saved '0' does not.
  return fresh.address == '0' && saved.address != '0';
}

std::string SavedAtText(std::time_t when) {
  std::tm local{};
  LocalTime(when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string SerialNumberText(const std::string& sn) {
  return sn.empty() ? std::string("(none)") : sn;
}

std::string DescribeCapture(const StoredCapture& c) {
  return "serial number " + SerialNumberText(c.settings.sn) +
         ", address '" + c.settings.address + "', saved " + SavedAtText(c.savedAt) +
         (c.port.empty() ? std::string(" (port not recorded)") : " on port " + c.port);
}

bool IsBlank(const SensorSettings& settings) {
  // The second and XO calibrations are not looked at, so settings holding only those still count
  // as blank.
  return settings.sn.empty() && settings.calibration.empty() && settings.address == '0';
}

CaptureIdentity CaptureIdentityOf(const StoredCapture& saved, const SensorSettings& sensor) {
  const SensorSettings& s = saved.settings;
  // Type and model rule a capture out only when both sides have them. A sensor reporting "A7",
  // though, rules out a capture with no serial number.
  if (!sensor.sn.empty() && s.sn != sensor.sn) return CaptureIdentity::kOtherSensor;
  // Type 0 means not known and rules nothing out.
  if (sensor.sensorType != 0 && s.sensorType != 0 && sensor.sensorType != s.sensorType) {
    return CaptureIdentity::kOtherSensor;
  }
  const std::string a = Model(s.identity), b = Model(sensor.identity);
  if (!a.empty() && !b.empty() && a != b) return CaptureIdentity::kOtherSensor;
  // Only the sensor's own word for its serial number confirms it: a sensor without
  // one (erased, new, or in its loader) could be any sensor.
  return sensor.sn.empty() ? CaptureIdentity::kUnconfirmed : CaptureIdentity::kConfirmed;
}

std::vector<CaptureCandidate> SettingsStore::Candidates(const SensorSettings& sensor,
                                                        const std::string& port,
                                                        bool thisPortOnly) const {
  std::vector<CaptureCandidate> found;
  // Unfinished() is newest first, so the first capture met for a serial number is its newest, and
  // later ones are skipped below.
  for (StoredCapture& c : Unfinished()) {  // newest first
    const CaptureIdentity identity = CaptureIdentityOf(c, sensor);
    // Captures of another sensor, and those holding nothing the sensor has lost, are never
    // offered.
    if (identity == CaptureIdentity::kOtherSensor || !IsPoorerThan(sensor, c.settings)) continue;
    const bool samePort = !port.empty() && c.port == port;
    // With thisPortOnly, a capture from another port, or with no port recorded, stays only when
    // confirmed.
    if (thisPortOnly && !samePort && identity != CaptureIdentity::kConfirmed) continue;
    // Captures without a serial number never count as the same sensor, so each is offered on its
    // own.
    const bool newerOfSameSensor =
        !c.settings.sn.empty() &&
        std::any_of(found.begin(), found.end(), [&c](const CaptureCandidate& f) {
          return f.capture.settings.sn == c.settings.sn;
        });
    if (newerOfSameSensor) continue;
    found.push_back({std::move(c), identity, samePort});
  }
  // The stable sort keeps newest first within each group: confirmed before unconfirmed, then same
  // port before other ports. A confirmed capture from another port thus precedes an unconfirmed
  // one from this port.
  std::stable_sort(found.begin(), found.end(),
                   [](const CaptureCandidate& a, const CaptureCandidate& b) {
                     const bool aConfirmed = a.identity == CaptureIdentity::kConfirmed;
                     const bool bConfirmed = b.identity == CaptureIdentity::kConfirmed;
                     if (aConfirmed != bConfirmed) return aConfirmed;
                     return a.samePort && !b.samePort;
                   });
  return found;
}

}  // namespace kivo
