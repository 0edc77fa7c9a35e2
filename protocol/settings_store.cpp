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
constexpr uint8_t kTypeRQ4 = 94;
// Where the model stands in an identification (after the 8-character vendor).
constexpr std::size_t kModelOffset = 8;
constexpr std::size_t kModelChars = 6;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTime(now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

// A serial number as part of a file name: letters, digits, "-", "_" and "."; anything
// else becomes "_". A sensor without one is "no-sn".
std::string NamePart(const std::string& sn) {
  if (sn.empty()) return "no-sn";
  std::string part;
  for (char c : sn.substr(0, 40)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || (c == '.' && !part.empty());
    part.push_back(plain ? c : '_');
  }
  return part;
}

std::string Model(const std::string& identity) {
  if (identity.size() < kModelOffset + kModelChars) return std::string();
  return identity.substr(kModelOffset, kModelChars);
}

bool MakeFolder(const std::string& folder, KivoLog* log) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    ProtocolLog(log, kLogError, "SettingsStore could not make the folder %s (%s)", folder.c_str(),
                error.message().c_str());
    return false;
  }
  return true;
}

}  // namespace

struct SettingsStore::Claims {
  std::map<std::string, intptr_t> held;  // path when claimed -> its lock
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

std::string SettingsStore::NewCapturePath() {
  const std::string folder = UnfinishedFolder();
  if (!MakeFolder(folder, log_)) return std::string();
  const std::string base =
      folder + "/capture-" + LocalStamp() + "-" + std::to_string(ProcessId());
  int error = 0;
  for (int n = 1; n < 1000; ++n) {
    const std::string path = base + "-" + std::to_string(n) + kSuffix;
    error = CreateNewFile(path);
    if (error == 0) return path;
    if (error != EEXIST) break;
  }
  ProtocolLog(log_, kLogError, "SettingsStore could not make a capture file in %s (error %d)",
              folder.c_str(), error);
  return std::string();
}

// Moves `path` into `folder` as "<stem>.settings.txt" ("<stem>-2..." while taken)
// without ever replacing a file. Returns the new path, or empty.
std::string SettingsStore::MoveInto(const std::string& path, const std::string& folder,
                                    const std::string& stem) {
  if (!MakeFolder(folder, log_)) return std::string();
  int error = 0;
  for (int n = 1; n < 1000; ++n) {
    const std::string target =
        folder + "/" + stem + (n == 1 ? "" : "-" + std::to_string(n)) + kSuffix;
    error = MoveNoReplace(path, target);
    if (error == 0) return target;
    if (error != EEXIST) break;
  }
  ProtocolLog(log_, kLogError, "SettingsStore could not move %s into %s (error %d)", path.c_str(),
              folder.c_str(), error);
  return std::string();
}

std::string SettingsStore::File(const std::string& path, const SensorSettings& settings,
                                bool unfinished) {
  const std::string stem = NamePart(settings.sn) + "-" + LocalStamp();
  const std::string filed = MoveInto(path, unfinished ? UnfinishedFolder() : ArchiveFolder(), stem);
  if (filed.empty()) return filed;
  // The capture keeps the lock taken under its first name, if any.
  auto held = claims_->held.find(path);
  if (held != claims_->held.end()) {
    const intptr_t lock = held->second;
    claims_->held.erase(held);
    claims_->held[filed] = lock;
  } else if (unfinished) {
    Claim(filed);
  }
  ProtocolLog(log_, kLogSuccess, "SettingsStore saved the capture of serial number \"%s\" as %s",
              settings.sn.c_str(), filed.c_str());
  return filed;
}

std::string SettingsStore::Archive(const SensorSettings& settings) {
  const std::string folder = ArchiveFolder();
  if (!MakeFolder(folder, log_)) return std::string();
  const std::string temp = folder + "/.new-" + std::to_string(ProcessId());
  if (WriteSettingsFile(settings, temp.c_str(), log_) < 0) {
    RemoveFile(temp);
    return std::string();
  }
  const std::string filed = MoveInto(temp, folder, NamePart(settings.sn) + "-" + LocalStamp());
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
  return name.find(std::string(kSuffix) + ".kept-") != std::string::npos;
}

std::vector<StoredCapture> SettingsStore::List(const std::string& folder, bool unfinished) const {
  std::vector<StoredCapture> found;
  std::error_code error;
  const bool top = folder == dataFolder_;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (!EndsWith(name, kSuffix) && !(top && IsKeptCopy(name))) continue;
    FileFacts facts;
    // Spelled as the store spells the paths it makes, so that a listed capture and
    // the same capture claimed under its own path compare equal on every platform.
    const std::string path =
        folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    if (ReadFileFacts(path, &facts) != 0 || !facts.regular || facts.size == 0) continue;
    StoredCapture capture;
    capture.path = path;
    capture.unfinished = unfinished;
    capture.savedAt = facts.modified;
    const int read = ReadSettingsFile(path.c_str(), &capture.settings);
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
                     if (a.savedAt != b.savedAt) return a.savedAt > b.savedAt;
                     return a.path > b.path;
                   });
}

std::vector<StoredCapture> SettingsStore::Unfinished() const {
  std::vector<StoredCapture> found = List(UnfinishedFolder(), true);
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

bool SettingsStore::Claim(const std::string& path) {
  if (claims_->held.count(path) != 0) return true;
  const intptr_t lock = LockFileExclusive(path);
  if (lock < 0) {
    if (lock == -EWOULDBLOCK) {
      ProtocolLog(log_, kLogVerbose, "SettingsStore: %s is in use by another run", path.c_str());
    }
    return false;
  }
  claims_->held[path] = lock;
  return true;
}

std::string SettingsStore::Finish(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  std::string stem = name;
  const std::size_t suffix = stem.find(kSuffix);
  if (suffix != std::string::npos) stem.erase(suffix, std::strlen(kSuffix));
  const std::string filed = MoveInto(path, ArchiveFolder(), stem);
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
  if (saved.sensorType != kTypeRQ4 && lost(fresh.calibration, saved.calibration)) return true;
  if (lost(fresh.calibration2, saved.calibration2)) return true;
  if (saved.calibrationXOValid &&
      (!fresh.calibrationXOValid || lost(fresh.calibrationXO, saved.calibrationXO))) {
    return true;
  }
  return fresh.address == '0' && saved.address != '0';
}

std::string SavedAtText(std::time_t when) {
  std::tm local{};
  LocalTime(when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

bool CouldBelongTo(const SensorSettings& saved, const SensorSettings& sensor) {
  if (!sensor.sn.empty() && saved.sn != sensor.sn) return false;
  if (sensor.sensorType != 0 && saved.sensorType != 0 && sensor.sensorType != saved.sensorType) {
    return false;
  }
  const std::string a = Model(saved.identity), b = Model(sensor.identity);
  return a.empty() || b.empty() || a == b;
}

}  // namespace kivo
