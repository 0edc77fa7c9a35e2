// What the core asks of the Win32 window: texts, states, menus, timers, the
// dialogs, the registry and the program's version resource.
#include "app/win32/win32_window.h"
// windows.h (through the window's header) first: these build on its types.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <vector>

#include "app/startup.h"
#include "app/win32/win32_dialogs.h"
#include "app/win32/win32_event_pump.h"
#include "app/window_texts.h"
#include "loader/kivo_bsl_host.h"
#include "transport/kivo_log.h"
#include "transport/platform.h"
#include "transport/utf16_win32.h"
#include "web/version_texts.h"
#include "web/web_service_address.h"
#include "web/winhttp_requests_win32.h"

namespace kivo::win32 {
namespace {

// Maps a report kind to the message box icon flag; any other kind gets 0, so the box shows no
// icon.
UINT IconFor(ReportKind kind) {
  switch (kind) {
    case kReportWarning:
      return MB_ICONWARNING;
    case kReportError:
      return MB_ICONERROR;
    case kReportInformation:
      return MB_ICONINFORMATION;
    case kReportQuestionBeep:
      return MB_ICONQUESTION;
    default:
      return 0;
  }
}

// The report box is centred on the main window (a plain message box would be
// centred on the screen): a hook on this thread moves it as it first becomes active.
HWND gCentreOn = nullptr;
// Set only while a Report call owns the hook, and cleared right after the box closes; a null value
// tells a nested Report not to install its own.
HHOOK gCentreHook = nullptr;

// Runs for CBT events on this thread while the hook is in place; HCBT_ACTIVATE carries the window
// being activated in wparam. For example, an owner spanning x 100..500 and a box 200 wide gives a
// left edge of (100 + 500 - 200) / 2 = 200.
LRESULT CALLBACK CentreOnOwner(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && gCentreOn != nullptr) {
    HWND box = reinterpret_cast<HWND>(wparam);
    RECT owner{};
    RECT own{};
    if (GetWindowRect(gCentreOn, &owner) && GetWindowRect(box, &own)) {
      const int width = own.right - own.left;
      const int height = own.bottom - own.top;
      SetWindowPos(box, nullptr, (owner.left + owner.right - width) / 2,
                   (owner.top + owner.bottom - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    gCentreOn = nullptr;  // once: the user may move it afterwards
  }
  // Every event, handled or not, is passed on so other hooks in the chain still see it.
  return CallNextHookEx(gCentreHook, code, wparam, lparam);
}

}  // namespace

void Win32Window::SetCaption(const std::string& text) {
  SetWindowTextW(window_, Utf16(text).c_str());
}

void Win32Window::SetText(WindowPart which, const std::string& text) {
  SetWindowTextW(Part(which), Utf16(text).c_str());
}

void Win32Window::SetShown(WindowPart which, bool shown) {
  // SW_SHOWNA shows the control without activating it, so showing a part does not move the focus.
  ShowWindow(Part(which), shown ? SW_SHOWNA : SW_HIDE);
}

void Win32Window::SetEnabled(WindowPart which, bool enabled) {
  EnableWindow(Part(which), enabled ? TRUE : FALSE);
}

// Only kStart and kClose take part: the chosen one gets BS_DEFPUSHBUTTON and the other is reset to
// a plain button, and the TRUE argument redraws both at once.
void Win32Window::SetDefaultButton(WindowPart which) {
  defaultButton_ = which;
  for (WindowPart part : {WindowPart::kStart, WindowPart::kClose}) {
    SendMessageW(Part(part), BM_SETSTYLE, part == which ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void Win32Window::FocusNewSerialNumber() {
  SetFocus(Part(WindowPart::kNewSerialEdit));
}

void Win32Window::ClearNewSerialNumber() {
  SetWindowTextW(Part(WindowPart::kNewSerialEdit), L"");
}

void Win32Window::SetProgress(int position) {
  SendMessageW(Part(WindowPart::kProgress), PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void Win32Window::SetBusyCursor(bool busy) {
  busy_ = busy;
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

// Each of these setters stores the new state and rebuilds the whole menu bar, so a batch of
// changes rebuilds it once per call.
void Win32Window::SetMenuShown(int item, bool shown) {
  menuShown_[item] = shown;
  RebuildMenus();
}

void Win32Window::SetMenuEnabled(int item, bool enabled) {
  menuEnabled_[item] = enabled;
  RebuildMenus();
}

void Win32Window::SetMenuChecked(int item, bool checked) {
  menuChecked_[item] = checked;
  RebuildMenus();
}

void Win32Window::SetMenuCaption(int item, const std::string& caption) {
  menuCaptions_[item] = caption;
  RebuildMenus();
}

void Win32Window::SetPortItems(const std::vector<std::string>& items) {
  HWND list = Part(WindowPart::kPortList);
  // The list is emptied first, so the items given replace the old ones rather than adding to them;
  // an empty vector leaves the list empty.
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    // The UTF-16 temporary lives until the end of this statement, so the pointer stays valid for
    // the whole synchronous SendMessageW.
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf16(item).c_str()));
  }
}

void Win32Window::SetPortSelection(int index) {
  SendMessageW(Part(WindowPart::kPortList), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32Window::StartTimer(WindowTimer timer, uint32_t ms) {
  // Timer ids are the WindowTimer value plus one, so the first timer gets id 1; the id from
  // WM_TIMER maps back by subtracting one. Starting a timer that is already running replaces its
  // interval.
  SetTimer(window_, static_cast<UINT_PTR>(timer) + 1, ms, nullptr);
}

void Win32Window::CloseWindow() {
  // SendMessageW waits until the window procedure has handled WM_CLOSE, so the window's close
  // handling has run by the time this returns.
  if (window_ != nullptr) SendMessageW(window_, WM_CLOSE, 0, 0);
}

// UpdateWindow paints any invalid area at once, then the pending messages are dispatched, which
// keeps the window current during long work on this thread.
void Win32Window::Pump() {
  if (window_ != nullptr) UpdateWindow(window_);
  DispatchPendingMessages();
}

void Win32Window::InstallEventPump() {
  InstallWin32EventPump();
  pumpInstalled_ = true;
}

void Win32Window::Report(const std::string& text, const std::string& title, ReportKind kind) {
  // A report from a handler that runs while another report is up keeps the hook
  // of the first one.
  const bool ownHook = gCentreHook == nullptr && window_ != nullptr && IsWindowVisible(window_);
  if (ownHook) {
    gCentreOn = window_;
    gCentreHook = SetWindowsHookExW(WH_CBT, &CentreOnOwner, nullptr, GetCurrentThreadId());
  }
  // MessageBoxW blocks and runs its own message loop, so handlers can run, and call Report again,
  // before it returns.
  MessageBoxW(window_, Utf16(text).c_str(), Utf16(title).c_str(),
              MB_OK | MB_TOPMOST | MB_SETFOREGROUND | IconFor(kind));
  if (ownHook) {
    if (gCentreHook != nullptr) UnhookWindowsHookEx(gCentreHook);
    gCentreHook = nullptr;
    gCentreOn = nullptr;
  }
}

// Only OK counts as yes; Cancel, Escape and the title-bar close all give false.
bool Win32Window::AskOkCancel(const std::string& text, const std::string& title) {
  return MessageBoxW(window_, Utf16(text).c_str(), Utf16(title).c_str(),
                     MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND) == IDOK;
}

bool Win32Window::WarnOk(const std::string& text, const std::string& title) {
  // With a single button, Escape and the title-bar close also answer OK.
  MessageBoxW(window_, Utf16(text).c_str(), Utf16(title).c_str(),
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
  return true;
}

std::string Win32Window::OpenFirmwareFile(const std::string& startFolder) {
  // The open and save dialogs differ only in the title and the boolean passed to AskForFile.
  return AskForFile(window_, kOpenFirmwareTitle, startFolder, false, FileKind::kFirmware);
}

std::string Win32Window::SaveFirmwareImage(const std::string& startFolder) {
  return AskForFile(window_, kSaveImageTitle, startFolder, true, FileKind::kFirmware);
}

void Win32Window::Beep(uint32_t sound) {
  MessageBeep(sound);
}

std::optional<StoredValue> Win32Window::ReadStoredValue(const std::string& name) {
  return registry_.Read(name);
}

void Win32Window::WriteStoredValues(const std::vector<NamedStoredValue>& values) {
  registry_.Write(values);
}

// Any failure on the way (no program path, no version resource, no such string) gives an empty
// string, which the About text shows as unknown.
std::string Win32Window::ProgramVersion() {
  const std::wstring program = Utf16(ProgramPath());
  if (program.empty()) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(program.c_str(), 0, size, info.data())) return {};
  wchar_t* version = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                      reinterpret_cast<void**>(&version), &length) ||
      length == 0) {
    return {};
  }
  return Utf8(std::wstring(version, wcsnlen(version, length)));
}

void Win32Window::RequestFeedback() {
  // The form and its request object are made on the first call only and kept for later calls. The
  // requests are created first because the form is given a reference to them.
  if (!feedbackForm_) {
    const web::ResolvedWebService service = web::ResolveWebService();
    feedbackRequests_ = std::make_unique<web::WinHttpRequests>(service.address);
    feedbackForm_ = std::make_unique<Win32FeedbackForm>(
        window_, *feedbackRequests_,
        [this](std::function<void()> work) { core_.WhenIdle(std::move(work)); });
    feedbackForm_->core().SetServiceHost(service.address.valid ? service.address.host
                                                               : "the configured address");
  }
  // The setup is built afresh on every call, so the title, image name and log path are current
  // each time the form opens.
  web::FeedbackSetup setup;
  setup.productName = core_.state().windowTitle;
  setup.versionText = core_.loader() != nullptr ? core_.loader()->imageName : "";
  setup.defaultRecipient = web::kDefaultFeedbackRecipient;
  KivoLog* log = core_.log();
  // The first file slot holds the log's path only when there is a log; otherwise it is left as the
  // setup has it.
  if (log != nullptr) setup.files[0] = log->Path();
  setup.programFolder = ProgramFolder();
  feedbackForm_->core().Open(setup, log);
}

void Win32Window::RequestNewerVersionCheck(bool silent) {
  web::VersionCheckRequest request;
  request.localVersion = static_cast<int32_t>(core_.state().offeredVersion);
  request.path = core_.versionCheckPath();
  request.silent = silent;
  request.title = WindowTitleFor(core_.state().targetName);
  // `versionCheck_` is dereferenced without a check, so it must exist before this is called.
  versionCheck_->Start(request);
}

void Win32Window::TellVersionVerdict(const web::VersionVerdict& verdict) {
  // Three outcomes: no box at all, a plain message, or a yes/no question that offers to open the
  // verdict's address.
  if (verdict.tell == web::VersionVerdict::Tell::kNothing) return;
  const std::wstring text = Utf16(verdict.text);
  const std::wstring title = Utf16(verdict.title);
  if (verdict.tell == web::VersionVerdict::Tell::kMessage) {
    MessageBoxW(window_, text.c_str(), title.c_str(), MB_OK | IconForWeb(verdict.icon));
    return;
  }
  if (MessageBoxW(window_, text.c_str(), title.c_str(), MB_YESNO | IconForWeb(verdict.icon)) !=
      IDYES) {
    return;
  }
  const auto opened = reinterpret_cast<INT_PTR>(ShellExecuteW(
      window_, L"open", Utf16(verdict.address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success with a value above 32.
  if (opened <= 32) {
    const std::string failed =
        web::BrowserLaunchErrorMessage(WindowTitleFor(core_.state().targetName), verdict.address);
    MessageBoxW(window_, Utf16(failed).c_str(), Utf16(web::kBrowserLaunchErrorTitle).c_str(),
                MB_OK | MB_ICONERROR);
  }
}

void Win32Window::RunFinished(int) {
  // The quit message is posted only after the window has been destroyed, and only when the options
  // ask the program to quit with it; the run's result is ignored here.
  if (window_ == nullptr && options_.quitWhenClosed) PostQuitMessage(0);
}

}  // namespace kivo::win32
