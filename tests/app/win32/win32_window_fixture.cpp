/*
 * Sets up each window test with an emptied settings key, a web service address in the environment,
 * and the user's application-data folder redirected in the registry to a temporary folder whose
 * name is not ASCII. TearDown puts the old value back. Open builds a Win32Window whose port
 * discovery reads the fixture's ports list and counts each call. The remaining helpers act as a
 * user would by sending WM_COMMAND and related messages straight to the window, read back controls
 * and menus, and pump messages until a condition holds.
 */
#include "tests/app/win32/win32_window_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "app/updater_window.h"
#include "app/win32/win32_event_pump.h"
#include "transport/platform.h"
#include "transport/registry_values_win32.h"
#include "transport/utf16_win32.h"

namespace kivo::win32::test {
namespace {

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::optional<std::wstring> ReadAppDataSetting() {
  wchar_t value[1024] = {};
  // The buffer starts zeroed and one character is held back, so the string stays terminated even
  // if the stored value fills the rest.
  DWORD bytes = sizeof(value) - sizeof(wchar_t);
  // RRF_NOEXPAND keeps variables such as %USERPROFILE% unexpanded, so TearDown writes back exactly
  // what was stored.
  if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData",
                   RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

void WriteAppDataSetting(const std::wstring& folder) {
  // The byte count includes the terminating null: a 10-character folder is written as 22 bytes.
  RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData", REG_EXPAND_SZ, folder.c_str(),
                  static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

void Win32WindowTest::SetUp() {
  RegistryValues(kSettingsOrganization, kSettingsApplication).Remove();
  // The start-up version check of every window asks a port that refuses at once and
  // says nothing about it; tests of the check name a service of their own.
  UseWebService("http://127.0.0.1:9");
  // A user whose application-data folder is named outside ASCII (and outside any
  // one ANSI code page): a German and a Japanese word.
  appData_ = dir_.Path() + "/Zürich データ";
  std::filesystem::create_directories(PathFromUtf8(appData_));
  oldAppData_ = ReadAppDataSetting();
  std::wstring folder = Utf16(appData_);
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  // The folder is written with backslashes, and the assertion below compares against that same
  // form.
  WriteAppDataSetting(folder);
  // If the program does not report the redirected folder, every later check would use the real
  // user's data, so the test stops here.
  ASSERT_EQ(UserDataLocation(), Utf8(folder)) << "the redirected folder is not used";
}

void Win32WindowTest::UseWebService(const std::string& url) {
  _putenv_s("KIVOBSL_WEB_URL", url.c_str());
}

void Win32WindowTest::TearDown() {
  if (oldAppData_) {
    WriteAppDataSetting(*oldAppData_);
  } else {
    // If no AppData value existed before, it is deleted rather than left pointing at the temporary
    // folder.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"AppData");
  }
}

std::unique_ptr<Win32Window> Win32WindowTest::Open(std::vector<std::string> arguments,
                                                   Win32WindowOptions options) {
  options.arguments = std::move(arguments);
  options.discoverPorts = [this](SerialPort&, CommPortEntry* entries, uint32_t* count,
                                 bool probeAll) {
    ++discoveries;
    lastProbeAll = probeAll;
    // Copies no more entries than the caller's array holds. For example, with *count 8 and two
    // fake ports, two entries are filled and *count becomes 2.
    const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(ports.size()));
    for (uint32_t i = 0; i < n; ++i) {
      // Each entry is zeroed first, so fields the copy does not reach stay empty.
      entries[i] = CommPortEntry{};
      std::strncpy(entries[i].name, ports[i].name.c_str(), kPortEntryNameChars);
      std::strncpy(entries[i].description, ports[i].description.c_str(),
                   kPortEntryDescriptionChars);
    }
    *count = n;
    // With an empty list it reports failure, which is the case a test uses for no ports at all.
    return n == 0 ? 0 : 1;
  };
  auto window = std::make_unique<Win32Window>(std::move(options));
  // SW_SHOWNOACTIVATE keeps the window from taking activation away from the test's dialogs as it
  // opens.
  window->Show(SW_SHOWNOACTIVATE);
  EXPECT_TRUE(window->core().startupDone());
  return window;
}

void Win32WindowTest::Menu(Win32Window& window, int item) {
  SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(kFirstMenuCommand + item, 0), 0);
}

void Win32WindowTest::Click(Win32Window& window, WindowPart button) {
  HWND control = window.Part(button);
  // The WM_COMMAND below would reach the handler even for a disabled button, so the check keeps a
  // test from pressing what a user could not.
  ASSERT_TRUE(IsWindowEnabled(control)) << "the button is disabled";
  SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
}

void Win32WindowTest::ChoosePort(Win32Window& window, int index) {
  HWND list = window.Part(WindowPart::kPortList);
  // The drop-down notification comes first because the window looks for ports again when its list
  // opens; only after that does the index refer to the new list.
  SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_DROPDOWN),
               reinterpret_cast<LPARAM>(list));
  // CB_SETCURSEL sends no notification itself, so the selection is confirmed with CBN_SELENDOK as
  // closing the list would.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(window.handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELENDOK),
               reinterpret_cast<LPARAM>(list));
}

void Win32WindowTest::CloseBox(Win32Window& window) {
  SendMessageW(window.handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

std::string Win32WindowTest::Text(HWND control) {
  wchar_t text[4096] = {};
  GetWindowTextW(control, text, 4096);
  return Utf8(text);
}

std::optional<MenuEntry> Win32WindowTest::MenuItem(const Win32Window& window, int item) {
  HMENU bar = GetMenu(window.handle());
  wchar_t text[256] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
  info.dwTypeData = text;
  // One character less than the buffer leaves room for the terminator.
  info.cch = 255;
  // Looks through the menu bar's drop-down menus for the command.
  if (!GetMenuItemInfoW(bar, static_cast<UINT>(kFirstMenuCommand + item), FALSE, &info)) {
    return std::nullopt;
  }
  MenuEntry entry;
  entry.text = Utf8(text);
  entry.enabled = (info.fState & MFS_DISABLED) == 0;
  entry.checked = (info.fState & MFS_CHECKED) != 0;
  entry.radio = (info.fType & MFT_RADIOCHECK) != 0;
  return entry;
}

std::vector<std::string> Win32WindowTest::PortItems(const Win32Window& window) {
  HWND list = window.Part(WindowPart::kPortList);
  std::vector<std::string> items;
  const int count = static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.push_back(Utf8(text));
  }
  return items;
}

int Win32WindowTest::PortSelection(const Win32Window& window) {
  return static_cast<int>(SendMessageW(window.Part(WindowPart::kPortList), CB_GETCURSEL, 0, 0));
}

bool Win32WindowTest::PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // The condition is tested before any wait, so a condition that already holds returns at once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Waits up to 100 ms, or less when input arrives; MWMO_INPUTAVAILABLE also wakes for input
    // that is already queued but not yet removed.
    MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    DispatchPendingMessages();
  }
  return true;
}

}  // namespace kivo::win32::test
