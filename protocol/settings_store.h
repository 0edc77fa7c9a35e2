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
// share or overwrite a file. A run claims the capture it restores from with a lock
// that ends with the run (or its process), so two runs never restore the same one.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "sdi12/sensor_settings.h"

namespace kivo {

class KivoLog;

struct StoredCapture {
  std::string path;
  bool unfinished = false;
  std::time_t savedAt = 0;  // the file's modification time
  SensorSettings settings;
};

class SettingsStore {
 public:
  SettingsStore(std::string dataFolder, KivoLog* log);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  std::string UnfinishedFolder() const;
  std::string ArchiveFolder() const;

  // A path no file has yet in the unfinished folder (created with it), for DPSaveInfo
  // to write a fresh capture to. Empty when the folder cannot be made (logged).
  std::string NewCapturePath();
  // Gives the capture written at `path` its lasting name, "<serial number>-<local
  // time>.settings.txt": among the unfinished ones (and claimed for this run) when
  // `unfinished`, else straight in the archive. Returns the new path, or empty.
  std::string File(const std::string& path, const SensorSettings& settings, bool unfinished);
  // Writes `settings` as a new file in the archive; returns its path, or empty.
  std::string Archive(const SensorSettings& settings);

  // Readable captures, newest first. Files that do not read as settings files are
  // passed over (and logged).
  std::vector<StoredCapture> Unfinished() const;
  std::vector<StoredCapture> Archived() const;

  // Claims an unfinished capture for this store's run; false when another run holds it.
  bool Claim(const std::string& path);
  // The capture's run is over: the file moves into the archive (a file already there
  // stays). Returns its path in the archive, or empty (logged).
  std::string Finish(const std::string& path);

 private:
  struct Claims;
  std::vector<StoredCapture> List(const std::string& folder, bool unfinished) const;
  std::string MoveInto(const std::string& path, const std::string& folder, const std::string& stem);

  std::string dataFolder_;
  KivoLog* log_;
  std::unique_ptr<Claims> claims_;
};

// A capture that lacks a value a saved capture has: an empty serial number or
// calibration where the saved one has it, or the factory address "0" where the saved
// one has another. Such a capture (erased or default settings) never replaces it.
bool IsPoorerThan(const SensorSettings& fresh, const SensorSettings& saved);
// Whether `saved` may be this sensor's, by what can be compared: the serial number
// when the sensor has one, the type and the model of its identification when both
// sides know them.
bool CouldBelongTo(const SensorSettings& saved, const SensorSettings& sensor);

// A capture's time as people read it: "2026-12-12 10:30:00", local time.
std::string SavedAtText(std::time_t when);

}  // namespace kivo
