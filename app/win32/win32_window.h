// The updater's one window on plain Win32: the controls and menus built from the
// shared layout, the keys, the timers and the dialogs, with every decision left to
// the toolkit-free UpdaterWindow.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/updater_window.h"
#include "app/updater_window_view.h"
#include "app/win32/win32_feedback_form.h"
#include "app/win32/win32_version_check.h"
#include "transport/registry_values_win32.h"

namespace kivo::win32 {

// Command and control identifiers, for tests that drive the window by messages.
constexpr int kFirstPartId = 100;           // + WindowPart
constexpr int kFirstMenuCommand = 1000;     // + WindowMenuItem
constexpr int kDefaultButtonCommand = 900;  // Return: the default button
constexpr int kEscapeCommand = 901;         // Escape: the Close button

struct Win32WindowOptions : UpdaterWindowOptions {
  // Ends the thread's message loop when the window is gone (the program; tests
  // keep their own loop).
  bool quitWhenClosed = false;
};

class Win32Window : private UpdaterWindowView {
 public:
  explicit Win32Window(Win32WindowOptions options);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Shows the window; the first time, start-up runs.
  void Show(int showCommand);
  HWND handle() const { return window_; }
  HWND Part(WindowPart part) const { return parts_[static_cast<size_t>(part)]; }
  HACCEL accelerators() const { return accelerators_; }
  UpdaterWindow& core() { return core_; }
  bool closed() const { return window_ == nullptr; }

  bool busyCursor() const { return busy_; }
  // The feedback form, once "Send Feedback to Derivod..." has made it.
  Win32FeedbackForm* feedbackForm() const { return feedbackForm_.get(); }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void BuildControls();
  void LayOut();
  void BuildAccelerators();
  void RebuildMenus();
  void Command(int id, int notification);
  void DrawPicture(const DRAWITEMSTRUCT& item);
  void TellVersionVerdict(const web::VersionVerdict& verdict);
  int Scaled(int value) const;
  HFONT FontFor(WindowPart part) const;

  // --- UpdaterWindowView ---
  void SetCaption(const std::string& text) override;
  void SetText(WindowPart which, const std::string& text) override;
  void SetShown(WindowPart which, bool shown) override;
  void SetEnabled(WindowPart which, bool enabled) override;
  void SetDefaultButton(WindowPart which) override;
  void FocusNewSerialNumber() override;
  void ClearNewSerialNumber() override;
  void SetProgress(int position) override;
  void SetBusyCursor(bool busy) override;
  void SetMenuShown(int item, bool shown) override;
  void SetMenuEnabled(int item, bool enabled) override;
  void SetMenuChecked(int item, bool checked) override;
  void SetMenuCaption(int item, const std::string& caption) override;
  void SetPortItems(const std::vector<std::string>& items) override;
  void SetPortSelection(int index) override;
  void StartTimer(WindowTimer timer, uint32_t ms) override;
  void CloseWindow() override;
  void Pump() override;
  void InstallEventPump() override;
  void Report(const std::string& text, const std::string& title, ReportKind kind) override;
  bool AskOkCancel(const std::string& text, const std::string& title) override;
  bool WarnOk(const std::string& text, const std::string& title) override;
  std::string OpenFirmwareFile(const std::string& startFolder) override;
  std::string SaveFirmwareImage(const std::string& startFolder) override;
  void Beep(uint32_t sound) override;
  std::optional<StoredValue> ReadStoredValue(const std::string& name) override;
  void WriteStoredValues(const std::vector<NamedStoredValue>& values) override;
  std::string ProgramVersion() override;
  void RequestFeedback() override;
  void RequestNewerVersionCheck(bool silent) override;
  void RunFinished(int result) override;

  Win32WindowOptions options_;
  UpdaterWindow core_;
  RegistryValues registry_;
  HWND window_ = nullptr;
  std::array<HWND, 13> parts_{};
  HFONT font_ = nullptr;
  HFONT boldFont_ = nullptr;
  HACCEL accelerators_ = nullptr;
  UINT dpi_ = 96;
  WindowPart defaultButton_ = WindowPart::kStart;
  bool busy_ = false;
  bool pumpInstalled_ = false;
  // Win32 menus cannot hide an item: a hidden one is left out when they are built.
  std::map<int, bool> menuShown_;
  std::map<int, bool> menuEnabled_;
  std::map<int, bool> menuChecked_;
  std::map<int, std::string> menuCaptions_;
  std::unique_ptr<Win32VersionCheck> versionCheck_;
  std::unique_ptr<web::HttpRequests> feedbackRequests_;
  std::unique_ptr<Win32FeedbackForm> feedbackForm_;
};

}  // namespace kivo::win32
