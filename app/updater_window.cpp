/*
 * Serves as the desktop window's controller and as the update run's front end. Shown does start-up
 * once: it reads the command line and stored values, creates the log, connection and loader, and
 * fills the port list. Start and "Update Firmware" arm a short timer whose tick builds a
 * SensorUpdate over the shared state_ and these objects and runs it. While it runs, the run calls
 * back through ShowStatus, Report, Ask and SetRunning, and work queued by WhenIdle waits until it
 * returns. Closing passes the quit guard and writes the stored values back.
 */
#include "app/updater_window.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/loaded_image.h"
#include "app/sensor_items.h"
#include "app/sensor_update.h"
#include "app/startup.h"
#include "app/window_texts.h"
#include "loader/kivo_bsl_host.h"
#include "protocol/kivo_protocol.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

// Gives the start folder for the open and save dialogs; on any filesystem error it returns an
// empty string, and the UTF-8 bytes are copied one by one into the std::string.
std::string CurrentFolder() {
  std::error_code error;
  const std::u8string folder = std::filesystem::current_path(error).u8string();
  return error ? std::string() : std::string(folder.begin(), folder.end());
}

// A stored number; a text holding one (a hand-edited settings file) counts too.
uint32_t StoredNumber(const std::optional<StoredValue>& value) {
  // A missing value gives 0. Text goes through strtoul in base 10, so "12x" gives 12 and "abc"
  // gives 0.
  if (!value) return 0;
  if (const auto* number = std::get_if<uint32_t>(&*value)) return *number;
  return static_cast<uint32_t>(std::strtoul(std::get<std::string>(*value).c_str(), nullptr, 10));
}

// A missing value gives an empty text; a stored number 5 gives "5".
std::string StoredText(const std::optional<StoredValue>& value) {
  if (!value) return {};
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return std::to_string(std::get<uint32_t>(*value));
}

// Cuts at the last forward or back slash, so "C:\fw\a.txt" gives "a.txt"; a path with no separator
// is returned whole.
std::string FileNameOf(const std::string& path) {
  const std::string::size_type cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Only keeps the view and options: log_, connection_ and loader_ stay null until Shown, which is
// why RunUpdate, OpenFirmwareFile and DumpFirmwareImage check them.
UpdaterWindow::UpdaterWindow(UpdaterWindowView& view, UpdaterWindowOptions options)
    : view_(view), options_(std::move(options)) {}

UpdaterWindow::~UpdaterWindow() = default;

// Hides everything that the factory or service modes show later. Shown turns these back on from
// the command-line switches.
void UpdaterWindow::ShowInitialState() {
  view_.SetShown(WindowPart::kStatusText, false);
  view_.SetShown(WindowPart::kNewSerialLabel, false);
  view_.SetShown(WindowPart::kNewSerialEdit, false);
  view_.SetProgress(0);
  view_.SetDefaultButton(WindowPart::kStart);

  view_.SetMenuEnabled(kMenuOpenFirmwareFile, false);  // "-rep" enables it
  view_.SetMenuShown(kMenuDumpFirmwareImage, false);   // hidden, but its shortcut works
  view_.SetMenuChecked(kMenuVerboseErrorFile, true);
  view_.SetMenuEnabled(kMenuVerboseErrorFile, false);
  for (int item : {kMenuDontEraseData, kMenuReplaceSerialNumber, kMenuSensorSeparator,
                   kMenuSetSensorHeading}) {
    view_.SetMenuShown(item, false);
  }
  view_.SetMenuEnabled(kMenuSetSensorHeading, false);  // a heading, never chosen
  for (size_t i = 0; i < SensorMenuItems().size(); ++i) {
    view_.SetMenuShown(kFirstSensorItem + static_cast<int>(i), false);
  }
}

// --- start-up and close ---

void UpdaterWindow::Shown() {
  // Shown can come more than once; the flag keeps start-up to the first time, and CloseRequested
  // reads it to decide whether stored values are written.
  if (startupDone_) return;
  startupDone_ = true;

  const CommandLineSwitches switches = ParseCommandLine(options_.arguments);
  PrepareStartupState(state_, switches, DataFolder());
  SetTargetSensor(kStartupTargetSensor);

  view_.SetCaption(state_.windowTitle);
  // The task-bar title. Desktops that show the window caption there keep this only.
  applicationTitle_ = ApplicationTitleFor(state_.targetName);
  view_.SetMenuCaption(kMenuAbout, AboutCaptionFor(state_.targetName));

  if (state_.repMode) view_.SetMenuEnabled(kMenuOpenFirmwareFile, true);
  if (state_.factoryMode) {
    view_.SetMenuShown(kMenuReplaceSerialNumber, true);
    view_.SetMenuShown(kMenuDontEraseData, true);
    if (state_.digitalSensorBuild) {
      view_.SetMenuShown(kMenuSensorSeparator, true);
      view_.SetMenuShown(kMenuSetSensorHeading, true);
      for (size_t i = 0; i < SensorMenuItems().size(); ++i) {
        view_.SetMenuShown(kFirstSensorItem + static_cast<int>(i),
                           SensorMenuItems()[i].shownInFactoryMode);
      }
    }
  }

  // Must come before the log and the port list: it sets verboseLog for the log level, findAllComms
  // for discovery, and the saved port that PreselectPort looks for.
  ReadStoredValues();

  view_.InstallEventPump();
  log_ = std::make_unique<KivoLog>(state_.errorsPath, state_.verboseLog ? kLogVerbose : kLogError,
                                   false);
  connection_ = std::make_unique<Kivo_protocol>(log_.get());
  // A caller may supply its own loader through options; otherwise a KivoBSLHost is made over the
  // same log.
  loader_ = options_.makeLoader ? options_.makeLoader(log_.get())
                                : std::make_unique<KivoBSLHost>(log_.get());

  portRecord_ = SerialPort{};
  portRecord_.log = log_.get();
  FillPortList();
  // A negative index means nothing to select: the list gets the single placeholder item, the port
  // is cleared and Start stays disabled.
  const int preselected = PreselectPort(portList_, hasSavedPort_, state_.portName);
  if (preselected >= 0) {
    SelectPort(preselected);
  } else {
    view_.SetPortItems({kNoCommPortsFound});
    view_.SetPortSelection(0);
    selectedPortIndex_ = 0;
    state_.portName.clear();
    state_.portText.clear();
    view_.SetEnabled(WindowPart::kStart, false);
  }

  view_.SetText(WindowPart::kUserText2, loader_->imageName);
  view_.SetText(WindowPart::kUserText1, UserText1For(state_.targetName));
  view_.SetText(WindowPart::kCommLabel, CommLabelFor(kDeviceDescription));
  view_.SetText(WindowPart::kConnect, ConnectLabelFor(kDeviceName));

  // The newer-version check runs after 500 ms; a loader that failed at construction gets a 100 ms
  // timer whose tick reports the failure and closes the window.
  view_.StartTimer(WindowTimer::kWebCheck, 500);
  if (loader_->status < 0) view_.StartTimer(WindowTimer::kConstructorErrors, 100);
}

void UpdaterWindow::ReadStoredValues() {
  // Any non-zero number, or text holding one, turns on finding all ports.
  state_.findAllComms = StoredNumber(view_.ReadStoredValue("FindAllComms")) != 0;
  view_.SetMenuChecked(kMenuForceFindAllCommPorts, state_.findAllComms);
  // The stored VerboseLog value is not read here: each start-up turns verbose logging on, though
  // WriteStoredValues still saves the flag.
  state_.verboseLog = true;
  view_.SetMenuChecked(kMenuVerboseErrorFile, true);
  const std::optional<StoredValue> port = view_.ReadStoredValue("CommPort");
  // hasSavedPort_ tells PreselectPort whether portName came from storage; a missing value leaves
  // portName empty.
  hasSavedPort_ = port.has_value();
  state_.portName = StoredText(port);
}

// The port is written even when empty, so the next start-up sees a saved but empty port.
void UpdaterWindow::WriteStoredValues() {
  view_.WriteStoredValues({{"FindAllComms", uint32_t{state_.findAllComms ? 1u : 0u}},
                           {"VerboseLog", uint32_t{state_.verboseLog ? 1u : 0u}},
                           {"CommPort", state_.portName}});
}

bool UpdaterWindow::CloseRequested() {
  // The title-bar close and "Exit" pass the close guard; the Close button (idle
  // only) and the launch-error report close directly.
  const bool approved = closeApproved_ || ConfirmQuit();
  // The approval counts for one close only, so a later title-bar close meets the guard again.
  closeApproved_ = false;
  if (!approved) return false;
  // Nothing was read before start-up, so nothing is written back.
  if (startupDone_) WriteStoredValues();
  return true;
}

bool UpdaterWindow::ConfirmQuit() {
  // During a run, WarnOk returning true means the user chose to keep the run going, so the close
  // is refused.
  if (state_.updateRunning &&
      view_.WarnOk(QuitGuardMessage(state_.windowTitle, state_.targetName), kQuitGuardTitle)) {
    return false;
  }
  // Stops a running erase or upload at its next progress call.
  state_.continueUpdate = false;
  return true;
}

void UpdaterWindow::CloseClicked() {
  closeApproved_ = true;
  view_.CloseWindow();
}

// --- ports ---

void UpdaterWindow::FillPortList() {
  // Items are added in entry order, so list index i is entry i; SelectPort and PortChosen rely on
  // this.
  DiscoverPorts(options_.discoverPorts, portRecord_, portList_, state_.findAllComms);
  std::vector<std::string> items;
  for (uint32_t i = 0; i < portList_.count; ++i)
    items.emplace_back(portList_.entries[i].description);
  view_.SetPortItems(items);
}

void UpdaterWindow::SelectPort(int index) {
  selectedPortIndex_ = index;
  view_.SetPortSelection(index);
  // The index check keeps the placeholder item (index 0 with no entries) from touching portName.
  if (index >= 0 && static_cast<uint32_t>(index) < portList_.count) {
    state_.portName = portList_.entries[index].name;
    state_.portText = portList_.entries[index].description;
  }
}

void UpdaterWindow::PortListOpening() {
  // Ports are discovered again each time the list opens; with none found, the placeholder counts
  // as one item for the reselection.
  FillPortList();
  int items = static_cast<int>(portList_.count);
  if (items == 0) {
    view_.SetPortItems({kNoCommPortsFound});
    items = 1;
  }
  // The refresh keeps portName; only the user's choice changes it.
  view_.SetPortSelection(ReselectAfterRefresh(selectedPortIndex_, items));
}

void UpdaterWindow::PortChosen(int index) {
  selectedPortIndex_ = index;
  if (index >= 0 && static_cast<uint32_t>(index) < portList_.count) {
    state_.portName = portList_.entries[index].name;
    state_.portText = portList_.entries[index].description;
  } else {
    // "No Comm Ports Found" is not a port.
    state_.portName.clear();
    state_.portText.clear();
  }
  // Start is enabled only for a real port.
  if (!state_.portName.empty()) view_.SetEnabled(WindowPart::kStart, true);
}

void UpdaterWindow::SetPortForTesting(const std::string& portName, const std::string& portText) {
  state_.portName = portName;
  state_.portText = portText;
  view_.SetEnabled(WindowPart::kStart, true);
}

// --- timers ---

void UpdaterWindow::TimerExpired(WindowTimer timer) {
  // kStart is armed 100 ms ahead by both StartClicked and the "Update Firmware" menu item.
  switch (timer) {
    case WindowTimer::kStart:
      RunUpdate();
      break;
    case WindowTimer::kConstructorErrors:
      ConstructorErrorsExpired();
      break;
    case WindowTimer::kWebCheck:
      view_.RequestNewerVersionCheck(true);
      break;
  }
}

void UpdaterWindow::RunUpdate() {
  // Start and "Update Firmware" are disabled during a run, but a tick that slipped
  // in must never nest a second run inside the first one's waits.
  if (state_.updateRunning || !loader_ || !connection_) return;
  int result = 0;
  {
    // The scope ends the SensorUpdate before the deferred work and RunFinished run.
    SensorUpdate update(state_, log_.get(), *connection_, *loader_, identity_, *this);
    result = update.Run();
  }
  lastRunResult_ = result;
  RunDeferredWork();
  view_.RunFinished(result);
}

void UpdaterWindow::WhenIdle(std::function<void()> work) {
  // While a run goes on, the work waits in deferred_ and runs, in the order queued, once RunUpdate
  // has its result.
  if (state_.updateRunning) {
    deferred_.push_back(std::move(work));
    return;
  }
  work();
}

void UpdaterWindow::RunDeferredWork() {
  std::vector<std::function<void()>> work;
  // Swapping first means deferred_ never changes under the loop; a piece that calls WhenIdle now
  // runs at once, because the run has ended.
  work.swap(deferred_);
  for (auto& piece : work) piece();
}

void UpdaterWindow::ConstructorErrorsExpired() {
  // With no loader the status shown is 0.
  const int32_t status = loader_ ? loader_->status : 0;
  ReportToUser(ConstructorErrorMessage(status, state_.windowTitle), kLaunchErrorTitle,
               kReportError);
  LogConstructorError(log_.get(), status);
  // Setting this first lets the close skip the quit guard.
  closeApproved_ = true;
  view_.CloseWindow();
}

// --- buttons and menus ---

void UpdaterWindow::StartClicked() {
  // The controls go off before the timer fires, so a second click in those 100 ms cannot arm
  // another run.
  view_.SetEnabled(WindowPart::kStart, false);
  view_.SetEnabled(WindowPart::kClose, false);
  view_.SetMenuEnabled(kMenuUpdateFirmware, false);
  view_.StartTimer(WindowTimer::kStart, 100);
}

void UpdaterWindow::MenuChosen(int item) {
  const int sensorCount = static_cast<int>(SensorMenuItems().size());
  // Sensor items form one block of ids: with three items, kFirstSensorItem + 2 chooses
  // SensorMenuItems()[2].
  if (item >= kFirstSensorItem && item < kFirstSensorItem + sensorCount) {
    SetTargetSensor(SensorMenuItems()[item - kFirstSensorItem].code);
    return;
  }
  switch (item) {
    case kMenuOpenFirmwareFile:
      OpenFirmwareFile();
      break;
    case kMenuUpdateFirmware:
      view_.SetMenuEnabled(kMenuUpdateFirmware, false);
      view_.StartTimer(WindowTimer::kStart, 100);
      break;
    case kMenuDumpFirmwareImage:
      DumpFirmwareImage();
      break;
    case kMenuExit:
      // This close is not approved beforehand, so CloseRequested puts it through ConfirmQuit.
      view_.CloseWindow();
      break;
    case kMenuVerboseErrorFile:
      ToggleVerboseErrorFile();
      break;
    case kMenuForceFindAllCommPorts:
      state_.findAllComms = !state_.findAllComms;
      view_.SetMenuChecked(kMenuForceFindAllCommPorts, state_.findAllComms);
      break;
    case kMenuDontEraseData:
      state_.dontEraseData = !state_.dontEraseData;
      view_.SetMenuChecked(kMenuDontEraseData, state_.dontEraseData);
      break;
    case kMenuReplaceSerialNumber:
      ToggleReplaceSerialNumber();
      break;
    case kMenuHelp:
      ReportToUser(HelpText(state_.windowTitle, state_.targetName), kHelpTitle, kReportPlain);
      break;
    case kMenuSendFeedback:
      view_.RequestFeedback();
      break;
    case kMenuCheckForUpdates:
      view_.RequestNewerVersionCheck(false);
      break;
    case kMenuAbout:
      ReportToUser(AboutText(view_.ProgramVersion()), AboutTitle(state_.targetName),
                   kReportInformation);
      break;
    default:
      break;
  }
}

void UpdaterWindow::SetTargetSensor(int32_t code) {
  const int sensorCount = static_cast<int>(SensorMenuItems().size());
  // Every sensor item is unchecked first; a choice whose index is outside the menu leaves none
  // checked.
  for (int i = 0; i < sensorCount; ++i) view_.SetMenuChecked(kFirstSensorItem + i, false);
  const TargetSensorChoice choice = kivo::SetTargetSensor(state_, code);
  if (choice.menuIndex >= 0 && choice.menuIndex < sensorCount) {
    view_.SetMenuChecked(kFirstSensorItem + choice.menuIndex, true);
  }
  if (choice.pathChanged) versionCheckPath_ = choice.versionCheckPath;
  view_.SetText(WindowPart::kUserText1, UserText1For(state_.targetName));
}

void UpdaterWindow::OpenFirmwareFile() {
  // Replacing the image while a run uploads it would pull it from under the engine.
  if (state_.updateRunning || !loader_) return;
  const std::string path = view_.OpenFirmwareFile(CurrentFolder());
  if (path.empty()) return;

  const int result = loader_->BSLLoadTIFile(path.c_str());
  // On a failed load the message joins the error number's text with the loader's own description
  // of the problem, and nothing else changes.
  if (result < 0) {
    ReportToUser(OpenFileErrorMessage(result, FileNameOf(path), state_.windowTitle) +
                     OpenFileProblem(result, loader_->loadProblem),
                 kFileErrorTitle, kReportError);
    return;
  }

  // The new image can change the target, so all four captions are shown again from what
  // ApplyLoadedImage returns.
  const LoadedImageCaptions captions = ApplyLoadedImage(state_, *loader_);
  view_.SetText(WindowPart::kUserText2, captions.imageName);
  view_.SetText(WindowPart::kUserText1, captions.userText1);
  view_.SetText(WindowPart::kCommLabel, captions.commLabel);
  view_.SetText(WindowPart::kConnect, captions.connectLabel);

  view_.Beep(kInformationBeep);
  view_.SetEnabled(WindowPart::kStart, true);
  view_.SetMenuEnabled(kMenuUpdateFirmware, true);
}

void UpdaterWindow::DumpFirmwareImage() {
  if (!loader_) return;
  const std::string path = view_.SaveFirmwareImage(CurrentFolder());
  if (path.empty()) return;
  const int result = loader_->BSLWriteTIFile(path.c_str());
  if (result < 0) ReportToUser(DumpErrorMessage(result), kDumpErrorTitle, kReportWarning);
}

void UpdaterWindow::ToggleVerboseErrorFile() {
  state_.verboseLog = !state_.verboseLog;
  view_.SetMenuChecked(kMenuVerboseErrorFile, state_.verboseLog);
  // The change also reaches the log that is already open, not only the next one.
  if (log_) log_->SetLevel(state_.verboseLog ? kLogVerbose : kLogError);
}

void UpdaterWindow::ToggleReplaceSerialNumber() {
  state_.replaceSerialNumber = !state_.replaceSerialNumber;
  view_.SetMenuChecked(kMenuReplaceSerialNumber, state_.replaceSerialNumber);
  view_.SetShown(WindowPart::kNewSerialLabel, state_.replaceSerialNumber);
  view_.SetShown(WindowPart::kNewSerialEdit, state_.replaceSerialNumber);
  if (state_.replaceSerialNumber) view_.FocusNewSerialNumber();
}

void UpdaterWindow::ReportToUser(const std::string& text, const std::string& title,
                                 ReportKind kind) {
  // Report alone does not log, because the run logs its own texts; window-level reports add the
  // log copy here.
  Report(text, title, kind);
  LogReport(log_.get(), text);
}

// --- the update run's front end ---

void UpdaterWindow::ShowStatus(const std::string& text) {
  view_.SetText(WindowPart::kStatusText, text);
  Pump();
}

void UpdaterWindow::SetStatusVisible(bool visible) {
  view_.SetShown(WindowPart::kStatusText, visible);
}

void UpdaterWindow::SetProgress(int position) {
  // Clamps to the bar's range: -5 shows 0 and 130 shows 100.
  view_.SetProgress(position < 0 ? 0 : (position > 100 ? 100 : position));
}

void UpdaterWindow::SetConnectLabel(const std::string& text) {
  view_.SetText(WindowPart::kConnect, text);
}

void UpdaterWindow::Pump() {
  view_.Pump();
}

void UpdaterWindow::SetSensorItemsEnabled(bool enabled) {
  for (size_t i = 0; i < SensorMenuItems().size(); ++i) {
    view_.SetMenuEnabled(kFirstSensorItem + static_cast<int>(i), enabled);
  }
}

void UpdaterWindow::SetRunning(bool running) {
  if (running) {
    view_.SetEnabled(WindowPart::kPortList, false);
    // Whichever way the run was armed, no second one can be armed while it goes on.
    view_.SetEnabled(WindowPart::kStart, false);
    view_.SetEnabled(WindowPart::kClose, false);
    view_.SetMenuEnabled(kMenuUpdateFirmware, false);
    // The target's type is written back at the end of the run: it cannot change midway.
    SetSensorItemsEnabled(false);
    // busyCursor_ keeps the busy cursor from being set twice, or cleared when it was never set.
    if (!busyCursor_) {
      view_.SetBusyCursor(true);
      busyCursor_ = true;
    }
    return;
  }
  // At the end of a run Close becomes the default button, and the replace-serial controls are
  // unchecked, hidden and emptied.
  view_.SetEnabled(WindowPart::kStart, true);
  view_.SetEnabled(WindowPart::kClose, true);
  view_.SetDefaultButton(WindowPart::kClose);
  view_.SetMenuEnabled(kMenuUpdateFirmware, true);
  SetSensorItemsEnabled(true);
  view_.SetMenuChecked(kMenuReplaceSerialNumber, false);
  view_.SetShown(WindowPart::kNewSerialEdit, false);
  view_.SetShown(WindowPart::kNewSerialLabel, false);
  view_.ClearNewSerialNumber();
  view_.SetEnabled(WindowPart::kPortList, true);
  if (busyCursor_) {
    view_.SetBusyCursor(false);
    busyCursor_ = false;
  }
}

void UpdaterWindow::Report(const std::string& text, const std::string& title, ReportKind kind) {
  // The run writes the text to the error file itself; ReportToUser adds that copy.
  view_.Beep(ReportBeepSound(kind));
  view_.Report(text, title, kind);
}

bool UpdaterWindow::Ask(const std::string& text, const std::string& title) {
  return view_.AskOkCancel(text, title);
}

void UpdaterWindow::Beep() {
  view_.Beep(kInformationBeep);
}

}  // namespace kivo
