#include "cli/settings_commands.h"

#include <cstdio>
#include <vector>

#include "app/device_session.h"
#include "cli/cli_messages.h"
#include "cli/console.h"
#include "cli/json_output.h"
#include "cli/terminal_frontend.h"
#include "protocol/info_file.h"
#include "protocol/kivo_protocol.h"
#include "protocol/settings_store.h"
#include "sdi12/kivo_sdi12.h"
#include "sdi12/sensor_settings.h"
#include "transport/kivo_log.h"

namespace kivo::cli {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kNotVerified = 3;
constexpr int kCancelled = 4;

std::string TypeText(const SensorSettings& s) {
  return s.sensorType == 0 ? std::string("?") : std::to_string(s.sensorType);
}

Json SettingsJson(const SensorSettings& s) {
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
  return dataFolder + "/kivobsl-cli.errors.txt";
}

// Connects and switches the device to pass-through; says why not on standard error.
bool Reach(Kivo_protocol& connection, const std::string& port, KivoLog& log) {
  std::string problem;
  const int result = OpenSensorSession(connection, port, &log, &problem);
  if (result >= 0) return true;
  std::fprintf(stderr, "kivobsl-cli: cannot reach the sensor on %s: %s.\n", port.c_str(),
               problem.c_str());
  if (const std::string hint = PortHint(result, port); !hint.empty()) {
    std::fprintf(stderr, "%s\n", hint.c_str());
  }
  return false;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

int RunSettingsList(const CliOptions& o, const std::string& dataFolder) {
  SettingsStore store(dataFolder, nullptr);
  std::vector<StoredCapture> all = store.Unfinished();
  for (StoredCapture& c : store.Archived()) all.push_back(std::move(c));
  if (o.json) {
    Json captures = Json::array();
    for (const StoredCapture& c : all) {
      captures.push_back({{"state", c.unfinished ? "unfinished" : "archived"},
                          {"savedAt", SavedAtText(c.savedAt)},
                          {"file", c.path},
                          {"settings", SettingsJson(c.settings)}});
    }
    std::fputs(JsonLine({{"captures", captures}}).c_str(), stdout);
    return kDone;
  }
  if (all.empty()) {
    std::printf("No saved settings in %s\n", dataFolder.c_str());
    return kDone;
  }
  std::printf("%-10s  %-16s  %-4s  %-19s  %s\n", "STATE", "SERIAL NUMBER", "TYPE", "SAVED", "FILE");
  for (const StoredCapture& c : all) {
    std::printf("%-10s  %-16s  %-4s  %-19s  %s\n", c.unfinished ? "unfinished" : "archived",
                c.settings.sn.empty() ? "(none)" : c.settings.sn.c_str(),
                TypeText(c.settings).c_str(), SavedAtText(c.savedAt).c_str(), c.path.c_str());
  }
  return kDone;
}

int RunSettingsRead(const CliOptions& o, const std::string& dataFolder) {
  KivoLog log(LogPath(dataFolder), kLogVerbose, false);
  Kivo_protocol connection(&log);
  if (!Reach(connection, o.port, log)) return kFailed;
  const int result = SDIGetSensorSettings(connection.sdi);
  CloseSensorSession(connection);
  if (result < 0) {
    std::fprintf(stderr,
                 "kivobsl-cli: the sensor did not give its settings (error %d). Check that it "
                 "is attached and runs its firmware.\n",
                 result);
    return kFailed;
  }
  const SensorSettings settings = SDITakeSettings(connection.sdi);
  SettingsStore store(dataFolder, &log);
  const std::string archived = store.Archive(settings);
  if (o.json) {
    std::fputs(JsonLine({{"settings", SettingsJson(settings)}, {"file", archived}}).c_str(), stdout);
  } else {
    PrintSettings(settings);
    if (!archived.empty()) std::printf("saved in       %s\n", archived.c_str());
  }
  if (archived.empty()) {
    std::fprintf(stderr, "kivobsl-cli: the settings could not be saved in %s (see %s).\n",
                 store.ArchiveFolder().c_str(), LogPath(dataFolder).c_str());
    return kFailed;
  }
  return kDone;
}

int RunRestore(const CliOptions& o, const std::string& dataFolder) {
  SensorSettings saved;
  const int read = ReadSettingsFile(o.from.c_str(), &saved);
  if (read < 0) {
    std::fprintf(stderr, "kivobsl-cli: %s is not a readable settings file (error %d).\n",
                 o.from.c_str(), read);
    return 2;
  }
  const std::vector<SettingsProblem> problems = SDIUnsendableSettings(saved);
  if (!problems.empty()) {
    for (const SettingsProblem& p : problems) {
      std::fprintf(stderr, "kivobsl-cli: the %s cannot be written: %s.\n", p.value.c_str(),
                   p.why.c_str());
    }
    return kFailed;
  }

  KivoLog log(LogPath(dataFolder), kLogVerbose, false);
  Kivo_protocol connection(&log);
  if (!Reach(connection, o.port, log)) return kFailed;
  KivoSDI12& sdi = connection.sdi;
  SensorSettings before;
  int result = SDIReadBackSettings(sdi, &before);
  if (result < 0) {
    CloseSensorSession(connection);
    std::fprintf(stderr,
                 "kivobsl-cli: the sensor does not answer (error %d). Check that it is attached "
                 "and runs its firmware.\n",
                 result);
    return kFailed;
  }
  // Writing another sensor's settings over this one's is asked, never assumed.
  if (!before.sn.empty() && before.sn != saved.sn) {
    TerminalFrontEnd ui(ChooseAnswerPolicy(o.yes, o.no), stderr, stdin, false);
    const std::string question = "The attached sensor has serial number " + before.sn +
                                 ";\nthe file holds the settings of serial number " +
                                 (saved.sn.empty() ? std::string("(none)") : saved.sn) +
                                 ".\n\nClick OK to write the file's settings to this sensor." +
                                 "\nClick CANCEL to leave the sensor as it is.";
    if (!ui.Ask(question, "Other Sensor")) {
      CloseSensorSession(connection);
      std::fprintf(stderr, "Restore cancelled: the sensor was not changed.\n");
      return kCancelled;
    }
  }

  // The type decides which calibrations go: the file's, else the sensor's own.
  SensorSettings expected = saved;
  if (expected.sensorType == 0) {
    expected.sensorType = before.sensorType;
    expected.typeIsNumeric = before.typeIsNumeric;
  } else {
    expected.typeIsNumeric = before.typeIsNumeric;
  }
  SDIPutSettings(sdi, expected);
  const int written = SDISetSensorSettings(sdi);
  if (expected.sensorType != 0 && before.sensorType != 0 &&
      before.sensorType != expected.sensorType) {
    SDISetSensorType(sdi, expected.sensorType);
  }
  SensorSettings found;
  result = SDIReadBackSettings(sdi, &found);
  CloseSensorSession(connection);
  std::vector<std::string> missing =
      result < 0 ? std::vector<std::string>{"every setting (no answer to the read-back)"}
                 : SDISettingsNotRestored(expected, found,
                                          found.sensorType == 0 ? 0 : expected.sensorType);
  if (o.json) {
    const Json json = {{"verified", missing.empty()},
                       {"notRestored", missing},
                       {"settings", SettingsJson(found)}};
    std::fputs(JsonLine(json).c_str(), stdout);
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "kivobsl-cli: written, but these did not read back as saved: %s%s.\n",
                 Joined(missing).c_str(),
                 written < 0 ? (" (error " + std::to_string(written) + ")").c_str() : "");
    return kNotVerified;
  }
  std::fprintf(stderr, "Restored and verified the settings of serial number %s from %s\n",
               saved.sn.empty() ? "(none)" : saved.sn.c_str(), o.from.c_str());
  return kDone;
}

}  // namespace kivo::cli
