/*
 * Serves the settings list, settings read and restore commands for SDI-12 sensors. List shows the
 * SettingsStore's unfinished and archived captures; read opens a sensor session through
 * ReachSensor, takes the sensor's settings and archives them. Restore reads a settings file,
 * claims it when it belongs to an unfinished update, checks it against the attached sensor,
 * archives what the sensor holds, then writes the settings, reads them back and reports any that
 * did not match. Each command returns a status from exit_status.h, printing JSON on standard
 * output and messages on standard error.
 */
#include "cli/settings_commands.h"

#include <cstdio>
#include <vector>

#include "app/device_session.h"
#include "app/window_texts.h"
#include "cli/cli_messages.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/terminal_frontend.h"
#include "protocol/info_file.h"
#include "protocol/kivo_protocol.h"
#include "protocol/settings_store.h"
#include "sdi12/kivo_sdi12.h"
#include "sdi12/sensor_settings.h"
#include "transport/kivo_log.h"
#include "transport/platform.h"

namespace kivo::cli {
namespace {

std::string TypeText(const SensorSettings& s) {
  // A type of 0 shows as "?".
  return s.sensorType == 0 ? std::string("?") : std::to_string(s.sensorType);
}

Json SettingsJson(const SensorSettings& s) {
  // calibrationXO is empty when the capture marks it as not valid.
  return {{"sn", s.sn},
          {"address", std::string(1, s.address)},
          {"type", s.sensorType},
          {"identity", s.identity},
          {"calibration", s.calibration},
          {"calibration2", s.calibration2},
          {"calibrationXO", s.calibrationXOValid ? s.calibrationXO : std::string()}};
}

void PrintSettings(const SensorSettings& s) {
  std::printf("serial number  %s\n", s.sn.empty() ? "(none)" : s.sn.c_str());
  std::printf("address        %c\n", s.address);
  std::printf("type           %s\n", TypeText(s).c_str());
  std::printf("identification %s\n", s.identity.c_str());
  std::printf("calibration    %s\n", s.calibration.c_str());
  std::printf("calibration 2  %s\n", s.calibration2.c_str());
  if (s.calibrationXOValid) std::printf("calibration XO %s\n", s.calibrationXO.c_str());
}

std::string LogPath(const std::string& dataFolder) {
  // Every command here logs to this one file in the data folder.
  return dataFolder + "/kivobsl-cli.errors.txt";
}

// Connects and switches the device to pass-through; says why not on standard error.
bool ReachSensor(Kivo_protocol& connection, const std::string& port, KivoLog& log) {
  std::string problem;
  // A negative result means there is no session; the problem and, when PortHint has one, a hint
  // for the port go to standard error.
  const int result = OpenSensorSession(connection, port, &log, &problem);
  if (result >= 0) return true;
  std::fprintf(stderr, "kivobsl-cli: cannot reach the sensor on %s: %s.\n", port.c_str(),
               problem.c_str());
  if (const std::string hint = PortHint(result, port); !hint.empty()) {
    std::fprintf(stderr, "%s\n", hint.c_str());
  }
  return false;
}

}  // namespace

int RunSettingsList(const CliOptions& o, const std::string& dataFolder) {
  SettingsStore store(dataFolder, nullptr);
  // Unfinished captures are listed first, then archived ones, each in the order the store gives
  // them.
  std::vector<StoredCapture> all = store.Unfinished();
  for (StoredCapture& c : store.Archived()) all.push_back(std::move(c));
  // With --json the captures array is printed even when it is empty, and the status is done.
  if (o.json) {
    Json captures = Json::array();
    for (const StoredCapture& c : all) {
      captures.push_back({{"state", c.unfinished ? "unfinished" : "archived"},
                          {"savedAt", SavedAtText(c.savedAt)},
                          {"port", c.port},
                          {"file", c.path},
                          {"settings", SettingsJson(c.settings)}});
    }
    std::fputs(JsonLine({{"captures", captures}}).c_str(), stdout);
    return kExitDone;
  }
  if (all.empty()) {
    std::printf("No saved settings in %s\n", dataFolder.c_str());
    return kExitDone;
  }
  std::printf("%-10s  %-16s  %-4s  %-19s  %-16s  %s\n", "STATE", "SERIAL NUMBER", "TYPE", "SAVED",
              "PORT", "FILE");
  for (const StoredCapture& c : all) {
    std::printf("%-10s  %-16s  %-4s  %-19s  %-16s  %s\n", c.unfinished ? "unfinished" : "archived",
                SerialNumberText(c.settings.sn).c_str(), TypeText(c.settings).c_str(),
                SavedAtText(c.savedAt).c_str(), c.port.empty() ? "-" : c.port.c_str(),
                c.path.c_str());
  }
  return kExitDone;
}

int RunSettingsRead(const CliOptions& o, const std::string& dataFolder) {
  KivoLog log(LogPath(dataFolder), kLogVerbose, false);
  Kivo_protocol connection(&log);
  if (!ReachSensor(connection, o.port, log)) return kExitFailed;
  const int result = SDIGetSensorSettings(connection.sdi);
  // The session closes before the result is checked, so it ends on success and failure alike.
  CloseSensorSession(connection);
  if (result < 0) {
    std::fprintf(stderr,
                 "kivobsl-cli: the sensor did not give its settings (error %d). Check that it "
                 "is attached and runs its firmware.\n",
                 result);
    return kExitFailed;
  }
  const SensorSettings settings = SDITakeSettings(connection.sdi);
  SettingsStore store(dataFolder, &log);
  StoreError stored;
  // Every read is archived; an empty path means the archive failed, and stored says why.
  const std::string archived = store.Archive(settings, o.port, &stored);
  // The settings are printed even when saving fails; the run then still returns failed.
  if (o.json) {
    std::fputs(JsonLine({{"settings", SettingsJson(settings)}, {"file", archived}}).c_str(), stdout);
  } else {
    PrintSettings(settings);
    if (!archived.empty()) std::printf("saved in       %s\n", archived.c_str());
  }
  if (archived.empty()) {
    std::fprintf(stderr, "kivobsl-cli: the settings could not be saved: %s.\n",
                 stored.Describe().c_str());
    return kExitFailed;
  }
  return kExitDone;
}

int RunRestore(const CliOptions& o, const std::string& dataFolder) {
  StoredCapture saved;
  saved.path = o.from;
  // A file that cannot be read is a usage error, and no sensor is contacted.
  const int read = ReadSettingsFile(o.from.c_str(), &saved.settings, &saved.port);
  if (read < 0) {
    std::fprintf(stderr, "kivobsl-cli: %s is not a readable settings file (error %d).\n",
                 o.from.c_str(), read);
    return kExitUsage;
  }
  FileFacts facts;
  // When the file's facts cannot be read, savedAt keeps its default.
  if (ReadFileFacts(o.from, &facts) == 0) saved.savedAt = facts.modified;
  // Values that cannot be sent are reported one per line before the sensor is opened.
  const std::vector<SettingsProblem> problems = SDIUnsendableSettings(saved.settings);
  if (!problems.empty()) {
    for (const SettingsProblem& p : problems) {
      std::fprintf(stderr, "kivobsl-cli: the %s cannot be written: %s.\n", p.value.c_str(),
                   p.why.c_str());
    }
    return kExitFailed;
  }

  KivoLog log(LogPath(dataFolder), kLogVerbose, false);
  SettingsStore store(dataFolder, &log);
  // A capture of an unfinished update is claimed, so that no update run restores it
  // meanwhile; once it is back in its sensor it moves to the archive.
  const bool unfinished = store.IsUnfinishedCapture(o.from);
  if (unfinished && !store.Claim(o.from)) {
    std::fprintf(stderr, "kivobsl-cli: another run of the updater is using %s; try again when it "
                 "has finished.\n", o.from.c_str());
    return kExitFailed;
  }
  Kivo_protocol connection(&log);
  if (!ReachSensor(connection, o.port, log)) return kExitFailed;
  KivoSDI12& sdi = connection.sdi;
  SensorSettings before;
  // What the sensor holds now serves the identity check, the check for lost values and the archive
  // made before writing.
  int result = SDIReadBackSettings(sdi, &before);
  if (result < 0) {
    CloseSensorSession(connection);
    std::fprintf(stderr,
                 "kivobsl-cli: the sensor does not answer (error %d). Check that it is attached "
                 "and runs its firmware.\n",
                 result);
    return kExitFailed;
  }
  // Each refusal after the session has opened closes it and says that nothing was written.
  auto refuse = [&](const std::string& why) {
    CloseSensorSession(connection);
    std::fprintf(stderr, "kivobsl-cli: %s\nNothing was written to the sensor.\n", why.c_str());
    return kExitFailed;
  };
  const std::string file = DescribeCapture(saved);
  // The same rules as the update's: the sensor's serial number decides, and whatever
  // it cannot confirm is asked, never assumed.
  const CaptureIdentity identity = CaptureIdentityOf(saved, before);
  std::string question;
  // A question is built only for another sensor or an unconfirmed one; a confirmed identity goes
  // on without asking.
  if (identity == CaptureIdentity::kOtherSensor) {
    question = "The attached sensor has serial number " + SerialNumberText(before.sn) +
               " (type " + TypeText(before) + ");\nthe file holds the settings of another sensor:\n" +
               file + "\n(" + o.from + ").";
  } else if (identity == CaptureIdentity::kUnconfirmed) {
    question = "The attached sensor reports no serial number, so nothing confirms that it is "
               "the sensor\nthese settings were saved from:\n" + file + "\n(" + o.from + ").";
  }
  if (!question.empty()) {
    // --yes and --no set the answer policy; a declined question closes the session and returns
    // cancelled.
    TerminalFrontEnd ui(ChooseAnswerPolicy(o.yes, o.no), stderr, stdin, false);
    if (!ui.Ask(question + "\n\nClick OK to write the file's settings to this sensor." +
                    "\nClick CANCEL to leave the sensor as it is.",
                identity == CaptureIdentity::kOtherSensor ? "Other Sensor" : "Saved Settings")) {
      CloseSensorSession(connection);
      std::fprintf(stderr, "Restore cancelled: the sensor was not changed.\n");
      return kExitCancelled;
    }
  }
  // A file that lacks a value the sensor holds would lose it.
  if (IsPoorerThan(saved.settings, before)) {
    return refuse("the file lacks a value the sensor holds (its serial number, a calibration or "
                  "its address), and writing it would lose that value.");
  }
  // What the sensor holds is archived before anything overwrites it.
  StoreError stored;
  const std::string kept = store.Archive(before, o.port, &stored);
  // An empty path with a zero error code does not stop the restore; any error code does.
  if (kept.empty() && stored.code != 0) {
    return refuse("what the sensor holds now could not be archived first: " + stored.Describe() +
                  ".");
  }

  // The type decides which calibrations go: the file's, else the sensor's own.
  SensorSettings expected = saved.settings;
  // The file's type is kept unless it is 0, when the sensor's own is used, and typeIsNumeric
  // always comes from the sensor: file type 0 with sensor type 5 gives 5.
  if (expected.sensorType == 0) {
    expected.sensorType = before.sensorType;
    expected.typeIsNumeric = before.typeIsNumeric;
  } else {
    expected.typeIsNumeric = before.typeIsNumeric;
  }
  SDIPutSettings(sdi, expected);
  // The write's result appears only in the message for settings that did not read back as saved.
  const int written = SDISetSensorSettings(sdi);
  // The type is sent on its own only when both types are known and differ.
  if (expected.sensorType != 0 && before.sensorType != 0 &&
      before.sensorType != expected.sensorType) {
    SDISetSensorType(sdi, expected.sensorType);
  }
  SensorSettings found;
  result = SDIReadBackSettings(sdi, &found);
  CloseSensorSession(connection);
  // A failed read-back counts every setting as not restored; otherwise the comparison uses the
  // expected type, or 0 when the sensor reports none.
  std::vector<std::string> missing =
      result < 0 ? std::vector<std::string>{"every setting (no answer to the read-back)"}
                 : SDISettingsNotRestored(expected, found,
                                          found.sensorType == 0 ? 0 : expected.sensorType);
  std::string archived;
  StoreError finished;
  // Only a verified restore of an unfinished capture moves the file to the archive.
  if (missing.empty() && unfinished) archived = store.Finish(o.from, &finished);
  // The JSON object is printed whether or not the settings verified; verified and notRestored say
  // which.
  if (o.json) {
    const Json json = {{"verified", missing.empty()},
                       {"notRestored", missing},
                       {"identityConfirmed", identity == CaptureIdentity::kConfirmed},
                       {"previousSettingsFile", kept},
                       {"settings", SettingsJson(found)}};
    std::fputs(JsonLine(json).c_str(), stdout);
  }
  if (!kept.empty()) std::fprintf(stderr, "What the sensor held is archived in %s\n", kept.c_str());
  if (!missing.empty()) {
    std::fprintf(stderr, "kivobsl-cli: written, but these did not read back as saved: %s%s.\n",
                 JoinedNames(missing).c_str(),
                 written < 0 ? (" (error " + std::to_string(written) + ")").c_str() : "");
    // Settings that were written but did not match give not verified rather than failed.
    return kExitNotVerified;
  }
  std::fprintf(stderr, "Restored and verified the settings of serial number %s from %s\n",
               SerialNumberText(saved.settings.sn).c_str(), o.from.c_str());
  if (identity != CaptureIdentity::kConfirmed) {
    std::fprintf(stderr, "Note: the sensor did not confirm them as its own; they went back on the "
                 "answer given.\n");
  }
  if (!archived.empty()) {
    std::fprintf(stderr, "The settings file moved to the archive: %s\n", archived.c_str());
  } else if (finished.code != 0) {
    std::fprintf(stderr, "The settings file could not be archived: %s. It stays in %s\n",
                 finished.Describe().c_str(), o.from.c_str());
  }
  return kExitDone;
}

}  // namespace kivo::cli
