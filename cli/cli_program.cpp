// kivobsl-cli: the headless front end. Runs the same update as the desktop window,
// for scripts and factory lines, and offers the image, dump and ports commands.
// main() itself is kivobsl_cli_main.cpp; the tests' build starts CliMain on a clock
// of its own.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/loaded_image.h"
#include "app/port_choice.h"
#include "app/sensor_update.h"
#include "app/startup.h"
#include "app/window_texts.h"
#include "cli/batch_update.h"
#include "cli/check_version_cli.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/cli_program.h"
#include "cli/console.h"
#include "cli/data_folder.h"
#include "cli/device_settings_cli.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/settings_commands.h"
#include "cli/terminal_frontend.h"
#include "loader/image_summary.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/instrument_identity.h"
#include "protocol/kivo_protocol.h"
#include "transport/comm_port_enum.h"
#include "transport/kivo_log.h"

namespace kivo::cli {
namespace {

// volatile sig_atomic_t is the kind of object a signal handler may write; the handler only sets
// it, and RunUpdate's pump callback and status choice read it.
volatile std::sig_atomic_t gInterrupted = 0;
void OnInterrupt(int) {
  gInterrupted = 1;
}

// Ctrl-C, SIGTERM and a closed terminal stop the run like closing the window; a
// question waiting on the terminal returns at once (answered Cancel).
void CatchInterrupts() {
  CatchStopRequests(OnInterrupt);
}

// Loads --firmware into the engine. On failure the user is told why, with the
// window's words, through `ui` when there is one; returns the load result.
int LoadFirmware(const CliOptions& o, KivoBSLHost& loader, UpdaterState* state,
                 TerminalFrontEnd* ui) {
  // No --firmware returns 1, not an error, so callers' < 0 tests pass and the built-in image stays
  // in place.
  if (o.firmware.empty()) return 1;
  int result = loader.BSLLoadTIFile(o.firmware.c_str());
  if (result < 0) {
    // Without an UpdaterState (image, dump) the title comes from the startup target's sensor name.
    std::string text = FirmwareFileMessage(
        result, o.firmware,
        state ? state->windowTitle : WindowTitleFor(SensorTypeName(kStartupTargetSensor)));
    // The loader's own reason, when it gave one, follows on its own line.
    if (!loader.loadProblem.empty()) text += "\nWhat is wrong: " + loader.loadProblem;
    if (ui != nullptr) {
      ui->Report(text, kFileErrorTitle, kReportError);
    } else {
      std::fprintf(stderr, "kivobsl-cli: %s\n", text.c_str());
    }
    return result;
  }
  // Only a successful load with a state is applied to it; image and dump pass no state.
  if (state != nullptr) ApplyLoadedImage(*state, loader);
  return result;
}

int RunImage(const CliOptions& o) {
  KivoBSLHost loader(nullptr);
  if (LoadFirmware(o, loader, nullptr, nullptr) < 0) return kExitUsage;
  std::fputs(DescribeImage(loader).c_str(), stdout);
  // The description is printed even for an image CheckImageForDigitalSensor rejects; only the exit
  // status then says failed.
  return CheckImageForDigitalSensor(loader, nullptr) < 0 ? kExitFailed : kExitDone;
}

int RunDump(const CliOptions& o) {
  KivoBSLHost loader(nullptr);
  if (LoadFirmware(o, loader, nullptr, nullptr) < 0) return kExitUsage;
  // TI-Text, so that `image --firmware` and `update --firmware` take the file back.
  int result = loader.BSLWriteTITextFile(o.out.c_str());
  if (result < 0) {
    std::fprintf(stderr,
                 "kivobsl-cli: could not write \"%s\". Check that its folder exists and that "
                 "this user may write there. (Error %d)\n",
                 o.out.c_str(), result);
    return kExitFailed;
  }
  std::printf("Wrote %s (%s)\n", o.out.c_str(), loader.imageName);
  return kExitDone;
}

int RunPorts(const CliOptions& o) {
  SerialPort record;
  PortList list;
  // An empty list prints a line and exits with kExitFailed rather than printing nothing.
  DiscoverPorts(CommPortEnum, record, list, o.all);
  if (list.count == 0) {
    std::printf("No Comm Ports Found\n");
    return kExitFailed;
  }
  for (uint32_t i = 0; i < list.count; ++i) {
    // Names are left-aligned in 28 columns so the descriptions line up.
    std::printf("%-28s %s\n", list.entries[i].name, list.entries[i].description);
  }
  return kExitDone;
}

// The codes --target takes, with their names.
int RunTargets() {
  // Codes right-aligned in five columns, in TargetCodes' ascending order.
  for (uint32_t code : TargetCodes()) std::printf("%5u  %s\n", code, SensorTypeName(code).c_str());
  return kExitDone;
}

// What the run left: the outcome in words, where the capture lies, what was not verified.
struct RunOutcome {
  std::string outcome;  // "updated", "failed", "cancelled", "settings not verified"
  std::string settingsFile;
  std::vector<std::string> notRestored;
  std::string serialNumber;
  uint32_t oldVersion = 0;  // 0: not known
  uint32_t newVersion = 0;
  bool identityConfirmed = true;
  bool versionCompared = true;
  std::string archiveProblem;
};

Json JsonVersion(uint32_t version) {
  // 0 means not known and becomes JSON null, so a reader never sees version 0.
  return version == 0 ? Json() : Json(version);
}

void PrintJson(int result, int seconds, const TerminalFrontEnd& ui, const RunOutcome& run = {}) {
  Json json = {{"result", result}, {"seconds", seconds}};
  // Called without a RunOutcome (the early failures), outcome is empty and only result, seconds,
  // reports and questions are written.
  if (!run.outcome.empty()) {
    json["outcome"] = run.outcome;
    json["settingsFile"] = run.settingsFile;
    json["notRestored"] = run.notRestored;
    json["serialNumber"] = run.serialNumber;
    json["oldVersion"] = JsonVersion(run.oldVersion);
    json["newVersion"] = JsonVersion(run.newVersion);
    json["identityConfirmed"] = run.identityConfirmed;
    json["firmwareVersionCompared"] = run.versionCompared;
    json["archiveError"] = run.archiveProblem.empty() ? Json() : Json(run.archiveProblem);
  }
  Json reports = Json::array();
  for (const ShownReport& r : ui.Reports()) {
    reports.push_back({{"title", r.title}, {"text", r.text}, {"kind", ReportKindName(r.kind)}});
  }
  Json questions = Json::array();
  for (const AskedQuestion& q : ui.Questions()) {
    questions.push_back({{"title", q.title}, {"text", q.text}, {"answer", q.ok ? "ok" : "cancel"}});
  }
  json["reports"] = reports;
  json["questions"] = questions;
  std::fputs(JsonLine(json).c_str(), stdout);
}

// The data folder, or empty after saying on standard error why it cannot be made.
std::string DataFolderFor(const CliOptions& o) {
  std::string error;
  const std::string folder = ChooseDataFolder(o, &error);
  if (folder.empty()) std::fprintf(stderr, "kivobsl-cli: %s\n", error.c_str());
  return folder;
}

int RunUpdate(const CliOptions& o) {
  CommandLineSwitches switches;
  // --factory turns on rep mode too, so a factory run also gets the rep mode's checks.
  switches.repMode = o.rep || o.factory;
  switches.factoryMode = o.factory;
  const std::string dataFolder = DataFolderFor(o);
  // An unusable data folder is a usage error (status 2), decided before the loader or any port is
  // set up.
  if (dataFolder.empty()) return kExitUsage;

  UpdaterState state;
  PrepareStartupState(state, switches, dataFolder);
  // --log replaces the path PrepareStartupState chose.
  if (!o.log.empty()) state.errorsPath = o.log;
  KivoLog log(state.errorsPath, state.verboseLog ? kLogVerbose : kLogError, false);
  Kivo_protocol connection(&log);
  KivoBSLHost loader(&log);
  InstrumentIdentity identity;

  TerminalFrontEnd ui(ChooseAnswerPolicy(o.yes, o.no), stderr, stdin, IsTerminal(stderr));
  // Each report the front end shows can be followed by ReportHint's advice naming o.port; the
  // lambda holds o by reference, and o outlives ui.
  ui.SetReportHint([&o](const std::string& title, const std::string& text) {
    return ReportHint(title, text, o.port);
  });

  // The loader's constructor status is checked before any firmware is loaded; a JSON run still
  // prints its object, with seconds 0.
  if (loader.status < 0) {
    std::string text = ConstructorErrorMessage(loader.status, state.windowTitle);
    ui.Report(text, kLaunchErrorTitle, kReportError);
    LogReport(&log, text);
    LogConstructorError(&log, loader.status);
    if (o.json) PrintJson(loader.status, 0, ui);
    return kExitFailed;
  }
  // The target is set before LoadFirmware, so ApplyLoadedImage runs on a state that already holds
  // the chosen sensor type.
  if (o.targetGiven) SetTargetSensor(state, o.target);
  if (int loaded = LoadFirmware(o, loader, &state, &ui); loaded < 0) {
    // Reports() is not empty here: LoadFirmware, given ui, reported its failure through it before
    // returning < 0.
    LogReport(&log, ui.Reports().back().text);
    if (o.json) PrintJson(loaded, 0, ui);
    return kExitUsage;
  }
  state.portName = o.port;
  state.portText = DescribePort(o.port);
  state.restoreFrom = o.from;
  state.thisPortCapturesOnly = o.thisPortOnly;

  // The handlers go in only after the load checks; from here the pump callback turns the flag into
  // continueUpdate = false, which stops the run as closing the window would.
  CatchInterrupts();
  ui.SetOnPump([&state] {
    if (gInterrupted) state.continueUpdate = false;
  });

  std::fprintf(stderr, "%s: updating through %s\nLog: %s\n", state.windowTitle.c_str(),
               state.portText.c_str(), state.errorsPath.c_str());
  SensorUpdate update(state, &log, connection, loader, identity, ui);
  int result = update.Run();
  RunOutcome run;
  run.settingsFile = update.CapturePath();
  run.notRestored = update.NotRestored();
  // Captured() may be null when no settings were read; serial number and old version then stay
  // empty and 0, which JSON shows as null.
  if (const SensorSettings* captured = update.Captured()) {
    run.serialNumber = captured->sn;
    run.oldVersion = captured->version;
  }
  run.newVersion = update.NewVersion();
  run.identityConfirmed = update.IdentityConfirmed();
  run.versionCompared = update.VersionCompared();
  run.archiveProblem = update.ArchiveProblem();
  if (!run.identityConfirmed) {
    const StoredCapture& c = update.RestoredCapture();
    std::fprintf(stderr,
                 "Note: the sensor could not confirm that the settings put back are its own "
                 "(%s); they went back on the answer given.\n",
                 DescribeCapture(c).c_str());
  }
  // The order of checks decides the status: any result >= 0 is updated (0), even with an archive
  // problem; a cancel or interrupt wins over settings-not-verified; anything else is failed (1).
  int status = kExitFailed;
  if (result >= 0) {
    run.outcome = "updated";
    status = kExitDone;  // the status line has said so
    if (!run.archiveProblem.empty()) {
      std::fprintf(stderr, "The settings could not be archived: %s. They stay in %s\n",
                   run.archiveProblem.c_str(), run.settingsFile.c_str());
    } else if (!run.settingsFile.empty()) {
      std::fprintf(stderr, "Settings archived in %s\n", run.settingsFile.c_str());
    }
    if (!run.versionCompared) {
      std::fprintf(stderr,
                   "Note: the firmware file names no version; the new firmware was confirmed by "
                   "its code check only.\n");
    }
  } else if (update.WasCancelled() || gInterrupted) {
    run.outcome = "cancelled";
    status = kExitCancelled;
    std::fprintf(stderr, "Update cancelled (result %d).\n", result);
  } else if (result == kRunSettingsNotVerified) {
    run.outcome = "settings not verified";
    status = kExitNotVerified;
    std::fprintf(stderr, "Firmware updated, but settings not verified: %s.\n",
                 JoinedNames(run.notRestored).c_str());
  } else {
    run.outcome = "failed";
    std::fprintf(stderr, "Update failed (result %d).\n", result);
  }
  // After any negative result the capture's path is printed, so the settings read before the
  // failure can be found.
  if (result < 0 && !run.settingsFile.empty()) {
    std::fprintf(stderr, "The sensor's settings are kept in %s\n", run.settingsFile.c_str());
  }
  // Seconds are reported only for a run that ended with result >= 0; other runs give 0.
  if (o.json) PrintJson(result, result >= 0 ? update.LastSeconds() : 0, ui, run);
  return status;
}

}  // namespace

int CliMain(int argc, char** argv) {
  CliOptions options;
  const ParsedCommandLine parsed = ParseCliOptions(ProgramArguments(argc, argv), &options);
  // Help, version and refused command lines end here with the status the parse chose.
  if (!parsed.run) return parsed.exitStatus;
  if (options.command == "device") return RunDeviceCommand(options);
  if (options.command == "check-version") return RunCheckVersion(options);
  if (options.command == "targets") return RunTargets();
  if (options.command == "image") return RunImage(options);
  if (options.command == "dump") return RunDump(options);
  if (options.command == "ports") return RunPorts(options);
  // Both settings commands and restore need the data folder; when it cannot be made, they stop
  // with a usage error before running.
  if (options.command == "settings" || options.command == "restore") {
    const std::string dataFolder = DataFolderFor(options);
    if (dataFolder.empty()) return kExitUsage;
    if (options.command == "restore") return RunRestore(options, dataFolder);
    // action is list or read, the only settings subcommands, so anything not list runs read.
    return options.action == "list" ? RunSettingsList(options, dataFolder)
                                    : RunSettingsRead(options, dataFolder);
  }
  // When IsBatchUpdate holds, the batch runner takes over and is given argv[0]; otherwise the
  // one-port update runs in this process.
  if (IsBatchUpdate(options)) return RunBatchUpdate(options, argv[0]);
  return RunUpdate(options);
}

}  // namespace kivo::cli
