// The real Win32 window of kivobsl.exe in the test's own process: its settings in
// a registry key emptied for each test, its data folder under an application-data
// folder redirected to a temporary one whose name is outside ASCII, a port list the
// test chooses, and its dialogs answered as they come up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/win32_window.h"
#include "tests/app/win32/dialog_answers.h"
#include "tests/support/temp_dir.h"

namespace kivo::win32::test {

struct FakePort {
  std::string name;
  std::string description;
};

// What a menu shows for one item; absent when the menu leaves it out (hidden).
struct MenuEntry {
  std::string text;
  bool enabled = false;
  bool checked = false;
  bool radio = false;
};

class Win32WindowTest : public ::testing::Test {
 public:
  // A window's or a control's text.
  static std::string Text(HWND control);

 protected:
  void SetUp() override;
  void TearDown() override;

  // A shown window: start-up has run when this returns.
  std::unique_ptr<Win32Window> Open(std::vector<std::string> arguments = {},
                                    Win32WindowOptions options = {});

  // The user's actions, as the messages the system would send for them.
  static void Menu(Win32Window& window, int item);
  static void Click(Win32Window& window, WindowPart button);
  static void ChoosePort(Win32Window& window, int index);
  static void CloseBox(Win32Window& window);

  // What the window shows.
  static std::optional<MenuEntry> MenuItem(const Win32Window& window, int item);
  static std::vector<std::string> PortItems(const Win32Window& window);
  static int PortSelection(const Win32Window& window);

  // The web service the windows ask (KIVOBSL_WEB_URL).
  static void UseWebService(const std::string& url);

  // Dispatches the window's messages until `done` holds (false after two minutes).
  static bool PumpUntil(const std::function<bool()>& done);

  // The data folder the window uses, below the redirected application data.
  std::string DataFolder() const { return appData_ + "/Vazavad/KivoBSL"; }
  std::string AppData() const { return appData_; }
  std::string TempFile(const std::string& name) const { return dir_.File(name); }

  DialogAnswers dialogs;
  std::vector<FakePort> ports = {{"COM1", "Communications Port (COM1)"},
                                 {"COM3", "USB Serial Port (COM3)"}};
  int discoveries = 0;
  bool lastProbeAll = false;

 private:
  kivo::test::TempDir dir_;
  std::string appData_;
  std::optional<std::wstring> oldAppData_;
};

}  // namespace kivo::win32::test
