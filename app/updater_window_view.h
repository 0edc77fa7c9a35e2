// What the updater's window core asks of a window toolkit: the controls and menu
// items by name, the one-shot timers, the dialogs, the stored values and the web
// services. The Qt window and the Win32 window implement it; neither decides
// anything of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/update_frontend.h"
#include "transport/stored_value.h"

namespace kivo {

// The window's controls, in the order they are laid out (see window_layout.h).
enum class WindowPart {
  kImage,
  kUserText1,
  kUserText2,
  kConnect,
  kCommLabel,
  kPortList,
  kStatusLabel,
  kStatusText,
  kProgress,
  kNewSerialLabel,
  kNewSerialEdit,
  kClose,
  kStart,
};

// Menu items. The sensor items follow kFirstSensorItem in the order of
// SensorMenuItems(): kFirstSensorItem + index.
enum WindowMenuItem : int {
  kMenuOpenFirmwareFile,
  kMenuUpdateFirmware,
  kMenuDumpFirmwareImage,
  kMenuExit,
  kMenuVerboseErrorFile,
  kMenuForceFindAllCommPorts,
  kMenuDontEraseData,
  kMenuReplaceSerialNumber,
  kMenuSensorSeparator,
  kMenuSetSensorHeading,
  kMenuHelp,
  kMenuSendFeedback,
  kMenuCheckForUpdates,
  kMenuAbout,
  kFirstSensorItem,
};

// One-shot timers: started by the core, reported back once when they expire.
enum class WindowTimer { kStart, kConstructorErrors, kWebCheck };

class UpdaterWindowView {
 public:
  virtual ~UpdaterWindowView() = default;

  virtual void SetCaption(const std::string& text) = 0;
  virtual void SetText(WindowPart which, const std::string& text) = 0;
  virtual void SetShown(WindowPart which, bool shown) = 0;
  virtual void SetEnabled(WindowPart which, bool enabled) = 0;
  // The button Return works.
  virtual void SetDefaultButton(WindowPart which) = 0;
  virtual void FocusNewSerialNumber() = 0;
  virtual void ClearNewSerialNumber() = 0;
  virtual void SetProgress(int position) = 0;  // 0 to 100, already clamped
  virtual void SetBusyCursor(bool busy) = 0;

  virtual void SetMenuShown(int item, bool shown) = 0;
  virtual void SetMenuEnabled(int item, bool enabled) = 0;
  virtual void SetMenuChecked(int item, bool checked) = 0;
  virtual void SetMenuCaption(int item, const std::string& caption) = 0;

  // The port drop-down's items and its current one (-1: none).
  virtual void SetPortItems(const std::vector<std::string>& items) = 0;
  virtual void SetPortSelection(int index) = 0;

  virtual void StartTimer(WindowTimer timer, uint32_t ms) = 0;
  // Closes the window as its close box does; the core, asked again, agrees.
  virtual void CloseWindow() = 0;
  // Repaints and lets pending events run once.
  virtual void Pump() = 0;
  // Lets the engines' waits dispatch window events (installed once at start-up).
  virtual void InstallEventPump() = 0;

  // Dialogs, modal over the window.
  virtual void Report(const std::string& text, const std::string& title, ReportKind kind) = 0;
  virtual bool AskOkCancel(const std::string& text, const std::string& title) = 0;
  // OK only, exclamation icon; true when answered OK (closing the box counts as OK).
  virtual bool WarnOk(const std::string& text, const std::string& title) = 0;
  // The path chosen (UTF-8), empty on Cancel.
  virtual std::string OpenFirmwareFile(const std::string& startFolder) = 0;
  virtual std::string SaveFirmwareImage(const std::string& startFolder) = 0;
  // One of the system's message sounds (0x10 error, 0x20, 0x30 warning, 0x40 information).
  virtual void Beep(uint32_t sound) = 0;

  // Values kept between runs of the program (QSettings, the registry): a 32-bit
  // number (a registry DWORD) or a text.
  virtual std::optional<StoredValue> ReadStoredValue(const std::string& name) = 0;
  virtual void WriteStoredValues(const std::vector<NamedStoredValue>& values) = 0;

  // The program's own version ("1.0"), empty when it has none.
  virtual std::string ProgramVersion() = 0;

  // The web services: the feedback form and the newer-version check.
  virtual void RequestFeedback() = 0;
  virtual void RequestNewerVersionCheck(bool silent) = 0;
  // A run armed by Start or "Update Firmware" has ended with this result.
  virtual void RunFinished(int result) = 0;
};

}  // namespace kivo
