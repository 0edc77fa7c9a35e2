// The one home of the sensors' saved captures, in the data folder:
//
//   unfinished/   captures of update runs that have not finished; a later run looks
//                 here for the settings of a sensor an interrupted run erased
//   archive/      every capture ever made, named by serial number and time; files
//                 move here when their run finishes and are never deleted
//   *.settings.txt at the top   left by earlier versions of the program; read as
//                 unfinished captures, moved to the archive once used
//
// Every file is in the settings-file layout and is written whole (a temporary file
// renamed into place) under a name no other file has, so runs at the same time never
// share or overwrite a file. A fresh capture is written under a hidden name and gets
// its lasting name only once this run holds its lock, so no other run ever sees it
// unclaimed; a run claims the capture it restores from the same way, and the lock
// ends with the run (or its process), so two runs never restore the same one.
//
// The rules for putting a capture back live here too, for every command that does:
// which captures may belong to the attached sensor (CaptureIdentityOf), which of them
// hold more than the sensor does (IsPoorerThan), in which order they are offered
// (Candidates), and that what a sensor held is archived before it is overwritten.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "sdi12/sensor_settings.h"

namespace kivo {

class KivoLog;

// Why the store could not do what it was asked.
struct StoreError {
  int code = 0;        // the system's error number (0: no failure)
  std::string folder;  // the folder it concerns
  // "the data folder F is full (reason)" or "the data folder F cannot be written
  // (reason)", the reason in the system's words.
  std::string Describe() const;
};

struct StoredCapture {
  std::string path;
  bool unfinished = false;
  std::time_t savedAt = 0;  // the file's modification time
  std::string port;         // the port it was taken on; empty when not recorded
  SensorSettings settings;
};

// How a saved capture stands to the attached sensor.
enum class CaptureIdentity {
  kConfirmed,    // the sensor reports the capture's serial number
  kUnconfirmed,  // the sensor reports no serial number, and nothing else rules it out
  kOtherSensor,  // another serial number, type or model: never this sensor's
};
CaptureIdentity CaptureIdentityOf(const StoredCapture& saved, const SensorSettings& sensor);

// A capture that may go back into the attached sensor.
struct CaptureCandidate {
  StoredCapture capture;
  CaptureIdentity identity = CaptureIdentity::kUnconfirmed;
  bool samePort = false;  // taken on the port the sensor is attached to now
};

class SettingsStore {
 public:
  SettingsStore(std::string dataFolder, KivoLog* log);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  std::string UnfinishedFolder() const;
  std::string ArchiveFolder() const;

  // Makes unfinished/ and archive/ and writes a small file in each: false, with the
  // folder and the reason, when one of them cannot take a capture. A run asks this
  // before it changes anything on the sensor.
  bool CheckWritable(StoreError* error);

  // Deletes what runs that were killed left behind: hidden captures and temporary
  // files older than ten minutes at `now` (a run files its capture within seconds),
  // and empty capture files that no run holds. Nothing that was ever a whole,
  // filed capture is deleted. Returns how many files went.
  int RemoveLeftovers(std::time_t now);

  // A hidden path no file has yet in the unfinished folder (made with it), for
  // DPSaveInfo to write a fresh capture to. Empty, with `error`, when it cannot be made.
  std::string NewCapturePath(StoreError* error);
  // Gives the capture written at `path` its lasting name, "<serial number>-<local
  // time>.settings.txt", recording `port` in it: among the unfinished ones, claimed
  // for this run before the name is visible, when `unfinished`; else straight in the
  // archive. A capture of blank settings (see IsBlank) is not kept as a sensor's:
  // with `unfinished` false it is deleted and the result is empty without an error.
  // Returns the new path, or empty with `error`.
  std::string KeepCapture(const std::string& path, const SensorSettings& settings, bool unfinished,
                          const std::string& port, StoreError* error);
  // Writes `settings` (what a sensor held before it was overwritten, say) as a new
  // file in the archive; returns its path, or empty with `error`.
  std::string Archive(const SensorSettings& settings, const std::string& port, StoreError* error);

  // Readable captures, newest first. Files that do not read as settings files are
  // passed over (and logged).
  std::vector<StoredCapture> Unfinished() const;
  std::vector<StoredCapture> Archived() const;

  // The unfinished captures that may go back into a sensor holding `sensor` (empty
  // settings for a sensor whose loader runs) on `port`: not another sensor's, and
  // holding a value the sensor has lost. The newest capture of each serial number
  // stands for that sensor; captures without one each stand for themselves.
  // Confirmed ones come first, then those taken on `port`, each newest first; with
  // `thisPortOnly` captures of other ports are left out unless confirmed.
  std::vector<CaptureCandidate> Candidates(const SensorSettings& sensor, const std::string& port,
                                           bool thisPortOnly) const;

  // Claims an unfinished capture for this store's run; false when another run holds
  // it (or it is gone).
  bool Claim(const std::string& path);
  // Whether `path` names a file in the unfinished folder (or an earlier version's
  // file at the top of the data folder), however it is spelled.
  bool IsUnfinishedCapture(const std::string& path) const;
  // Whether this run holds the capture at `path`.
  bool Holds(const std::string& path) const;
  // The capture's run is over: the file moves into the archive (a file already there
  // stays); a blank capture is deleted instead. Returns its path in the archive, or
  // empty (with `error` when the move failed).
  std::string Finish(const std::string& path, StoreError* error);

 private:
  struct Claims;
  std::vector<StoredCapture> List(const std::string& folder, bool unfinished) const;
  std::string MoveInto(const std::string& path, const std::string& folder, const std::string& stem,
                       StoreError* error);

  std::string dataFolder_;
  KivoLog* log_;
  std::unique_ptr<Claims> claims_;
};

// A capture that lacks a value a saved capture has: an empty serial number or
// calibration where the saved one has it, or the factory address "0" where the saved
// one has another. Such a capture (erased or default settings) never replaces it.
bool IsPoorerThan(const SensorSettings& fresh, const SensorSettings& saved);
// Settings that are no sensor's own: no serial number, no first calibration and the
// factory address (an erased or new sensor).
bool IsBlank(const SensorSettings& settings);

// A capture's time as people read it: "2026-12-12 10:30:00", local time.
std::string SavedAtText(std::time_t when);
// A serial number as people read it: "(none)" when there is none.
std::string SerialNumberText(const std::string& sn);
// A capture as the questions name it: "serial number A77, address '3', saved
// 2026-12-12 10:30:00 on port /dev/ttyUSB0" ("(none)" for a missing serial number,
// "(port not recorded)" for a file without its port).
std::string DescribeCapture(const StoredCapture& capture);

}  // namespace kivo
