// The window's controls, menus, keys and messages.
#include "app/win32/win32_window.h"

#include <commctrl.h>

#include <cctype>
#include <cstdlib>
#include <utility>

#include "app/window_layout.h"
#include "transport/timing.h"
#include "transport/utf16_win32.h"

namespace kivo::win32 {
namespace {

constexpr wchar_t kWindowClass[] = L"KivoBSLMainWindow";
// Without WS_THICKFRAME or WS_MAXIMIZEBOX the window has a fixed size; LayOut passes this same
// style to AdjustWindowRectExForDpi to get that size.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Each timer's identifier is its WindowTimer plus one (0 is not a timer).
constexpr UINT_PTR kFirstTimerId = 1;
// The drop-down's list, below its edit line.
constexpr int kPortListDropHeight = 200;

// The static flag makes later calls return at once, so the class is registered once per process
// however many windows are made.
void RegisterWindowClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Win32Window::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
  // Resource 1 is tried first, and the stock application icon is used when the module has none.
  if (windowClass.hIcon == nullptr) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one is how a window class names that colour's brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
  registered = true;
}

struct PartClass {
  const wchar_t* className;
  DWORD style;
};

// Picks the class and style for each kind of part; any kind the switch does not list becomes a
// plain STATIC.
PartClass ClassFor(const WindowPartLayout& layout) {
  switch (layout.kind) {
    case PartKind::kPicture:
      // SS_OWNERDRAW makes the static send WM_DRAWITEM to the window, where Handle hands it to
      // DrawPicture.
      return {L"STATIC", SS_OWNERDRAW};
    case PartKind::kLabel:
      return {L"STATIC",
              static_cast<DWORD>(layout.wraps ? SS_LEFT : SS_LEFTNOWORDWRAP) | SS_NOPREFIX};
    case PartKind::kPortList:
      return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
    case PartKind::kProgress:
      return {PROGRESS_CLASSW, 0};
    case PartKind::kEdit:
      return {L"EDIT", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP};
    case PartKind::kButton:
      return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
  }
  return {L"STATIC", 0};
}

// "Ctrl+Alt+D", "F1" as an accelerator entry; false for a text it does not know.
bool AcceleratorFor(const char* shortcut, WORD command, ACCEL* accel) {
  BYTE flags = FVIRTKEY;
  std::string rest = shortcut;
  // Prefixes are matched once each, in the order Ctrl, Alt, Shift. "Ctrl+Alt+D" gives
  // FCONTROL|FALT and leaves "D", but "Alt+Ctrl+D" leaves "Ctrl+D", which is refused below.
  for (const auto& [prefix, flag] :
       {std::pair<const char*, BYTE>{"Ctrl+", FCONTROL}, std::pair<const char*, BYTE>{"Alt+", FALT},
        std::pair<const char*, BYTE>{"Shift+", FSHIFT}}) {
    const std::string text = prefix;
    if (rest.rfind(text, 0) == 0) {
      flags |= flag;
      rest.erase(0, text.size());
    }
  }
  WORD key = 0;
  // The virtual-key code of a letter or digit is its upper-case ASCII code, so "d" and "D" give
  // the same key.
  if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
    key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(rest[0])));
  } else if (rest.size() >= 2 && rest[0] == 'F') {
    // Function keys are consecutive codes, so "F12" gives VK_F1 + 12 - 1 = VK_F12.
    key = static_cast<WORD>(VK_F1 + std::atoi(rest.c_str() + 1) - 1);
  } else {
    return false;
  }
  *accel = ACCEL{flags, key, command};
  return true;
}

}  // namespace

// options_ is declared before core_, so it is already built when core_ is given it.
Win32Window::Win32Window(Win32WindowOptions options)
    : options_(std::move(options)),
      core_(*this, options_),
      registry_(kSettingsOrganization, kSettingsApplication) {
  // The progress bar's class is registered only through this call.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  RegisterWindowClass();
  // Each real menu row starts out shown, enabled and unchecked with its table caption; separator
  // rows keep no state.
  for (const WindowMenuRow& row : WindowMenuRows()) {
    if (row.item == kMenuSeparatorRow) continue;
    menuShown_[row.item] = true;
    menuEnabled_[row.item] = true;
    menuChecked_[row.item] = false;
    menuCaptions_[row.item] = row.caption;
  }
  // Passing this lets WindowProc bind the object at WM_NCCREATE, so messages sent during creation
  // already reach Handle and window_ is set there.
  window_ = CreateWindowExW(0, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  // Made only once window_ exists, because the check posts its answer to that handle.
  versionCheck_ = std::make_unique<Win32VersionCheck>(window_);
  dpi_ = GetDpiForWindow(window_);
  // GetDpiForWindow returns 0 when it fails, and 96 is the unscaled DPI.
  if (dpi_ == 0) dpi_ = 96;
  BuildControls();
  BuildAccelerators();
  core_.ShowInitialState();
  // Runs after ShowInitialState so the first menu bar reflects whatever menu state start-up set.
  RebuildMenus();
  LayOut();
}

Win32Window::~Win32Window() {
  // Resetting versionCheck_ joins a running worker, and that happens before the window it posts to
  // is destroyed.
  versionCheck_.reset();  // waits for a request under way
  feedbackForm_.reset();
  // The requests go after the form, which keeps a reference to them.
  feedbackRequests_.reset();
  if (pumpInstalled_) SetPumpHook(nullptr, nullptr);
  if (window_ != nullptr) {
    // No close guard and no saved values: the program is ending under it.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (accelerators_ != nullptr) DestroyAcceleratorTable(accelerators_);
  if (font_ != nullptr) DeleteObject(font_);
  if (boldFont_ != nullptr) DeleteObject(boldFont_);
}

// MulDiv rounds to nearest: at 144 DPI, Scaled(24) is 36 and Scaled(2) is 3.
int Win32Window::Scaled(int value) const {
  return MulDiv(value, static_cast<int>(dpi_), 96);
}

HFONT Win32Window::FontFor(WindowPart part) const {
  return LayoutOf(part).bold ? boldFont_ : font_;
}

void Win32Window::BuildControls() {
  for (const WindowPartLayout& layout : WindowPartLayouts()) {
    const PartClass partClass = ClassFor(layout);
    HWND control = CreateWindowExW(
        0, partClass.className, Utf16(layout.text).c_str(), WS_CHILD | WS_VISIBLE | partClass.style,
        0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstPartId + static_cast<int>(layout.part))),
        GetModuleHandleW(nullptr), nullptr);
    parts_[static_cast<size_t>(layout.part)] = control;
  }
  // The bar's range becomes 0 to 100 instead of the default.
  SendMessageW(Part(WindowPart::kProgress), PBM_SETRANGE32, 0, 100);
  SendMessageW(Part(WindowPart::kNewSerialEdit), EM_LIMITTEXT, kNewSerialNumberMaxChars, 0);
  SetWindowTextW(Part(WindowPart::kPortList), L"");
}

// Runs at construction and again on each WM_DPICHANGED; positions, fonts and the window size all
// follow dpi_.
void Win32Window::LayOut() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi_)) {
    // When the per-DPI query fails, the metrics for the system DPI are used.
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  }
  // The controls let go of the old fonts before they are deleted.
  HFONT oldFont = font_;
  HFONT oldBold = boldFont_;
  font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  LOGFONTW bold = metrics.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  boldFont_ = CreateFontIndirectW(&bold);

  for (const WindowPartLayout& layout : WindowPartLayouts()) {
    HWND control = Part(layout.part);
    // A combo box's height covers its dropped list as well, so the port list gets room for the
    // list, not the layout's line height.
    const int height = layout.kind == PartKind::kPortList ? kPortListDropHeight : layout.height;
    MoveWindow(control, Scaled(layout.x), Scaled(layout.y), Scaled(layout.width), Scaled(height),
               FALSE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(layout.part)), FALSE);
  }
  // Each control has been given a new font by now, so none still uses the old ones when they are
  // deleted.
  if (oldFont != nullptr) DeleteObject(oldFont);
  if (oldBold != nullptr) DeleteObject(oldBold);
  RECT frame{0, 0, Scaled(kWindowClientWidth), Scaled(kWindowClientHeight)};
  // TRUE counts the menu bar, so the client area keeps the layout's scaled size.
  AdjustWindowRectExForDpi(&frame, kWindowStyle, TRUE, 0, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window_, nullptr, TRUE);
}

void Win32Window::BuildAccelerators() {
  std::vector<ACCEL> table;
  for (const WindowMenuRow& row : WindowMenuRows()) {
    ACCEL accel{};
    if (row.shortcut != nullptr &&
        AcceleratorFor(row.shortcut, static_cast<WORD>(kFirstMenuCommand + row.item), &accel)) {
      table.push_back(accel);
    }
  }
  // Return and Escape are always in the table, as commands 900 and 901, whatever the menu rows
  // hold.
  table.push_back(ACCEL{FVIRTKEY, VK_RETURN, kDefaultButtonCommand});
  table.push_back(ACCEL{FVIRTKEY, VK_ESCAPE, kEscapeCommand});
  accelerators_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

void Win32Window::RebuildMenus() {
  if (window_ == nullptr) return;
  // A whole new bar is built on each call, because Win32 menu items cannot be hidden in place.
  HMENU bar = CreateMenu();
  for (const WindowMenuTitle& title : WindowMenuTitles()) {
    HMENU popup = CreatePopupMenu();
    for (const WindowMenuRow& row : WindowMenuRows()) {
      if (row.menu != title.menu) continue;
      // Fixed separator rows always appear; the sensor separator, checked after the shown test,
      // appears only while it is shown.
      if (row.item == kMenuSeparatorRow) {
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      if (!menuShown_[row.item]) continue;
      if (row.item == kMenuSensorSeparator) {
        AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      std::string caption = menuCaptions_[row.item];
      // Text after a tab is drawn right-aligned in the menu, as the shortcut column.
      if (row.shortcut != nullptr) caption += std::string("\t") + row.shortcut;
      const std::wstring text = Utf16(caption);
      MENUITEMINFOW info{};
      info.cbSize = sizeof(info);
      info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
      // Items from kFirstSensorItem onward show a radio bullet instead of a tick when checked.
      info.fType = MFT_STRING | (row.item >= kFirstSensorItem ? MFT_RADIOCHECK : 0);
      info.fState = (menuEnabled_[row.item] ? MFS_ENABLED : MFS_DISABLED) |
                    (menuChecked_[row.item] ? MFS_CHECKED : MFS_UNCHECKED);
      info.wID = static_cast<UINT>(kFirstMenuCommand + row.item);
      info.dwTypeData = const_cast<wchar_t*>(text.c_str());
      InsertMenuItemW(popup, GetMenuItemCount(popup), TRUE, &info);
    }
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), Utf16(title.caption).c_str());
  }
  HMENU old = GetMenu(window_);
  SetMenu(window_, bar);
  // The old bar is destroyed only after the new one is attached, and DestroyMenu takes its popups
  // with it.
  if (old != nullptr) DestroyMenu(old);
  DrawMenuBar(window_);
}

void Win32Window::Show(int showCommand) {
  if (window_ == nullptr) return;
  if (!core_.startupDone()) {
    RECT frame{};
    GetWindowRect(window_, &frame);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Before start-up is done the window is centred in the work area: a 600x400 frame on a
    // 1920x1040 area goes to 660, 320.
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  // Called once the window is visible and painted.
  core_.Shown();
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE and after the pointer is cleared find no object and get default
  // handling.
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT Win32Window::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      Command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case kVersionCheckedMessage: {
      const web::VersionVerdict verdict = versionCheck_->Finish(core_.log());
      // Finish runs at once and joins the worker; telling the user waits for the core's idle
      // point.
      core_.WhenIdle([this, verdict] { TellVersionVerdict(verdict); });
      return 0;
    }
    case WM_TIMER: {
      // Win32 timers repeat, so each is killed on its first tick and every WindowTimer fires once
      // per StartTimer.
      KillTimer(window_, wparam);
      const auto timer = static_cast<WindowTimer>(wparam - kFirstTimerId);
      core_.TimerExpired(timer);
      return 0;
    }
    case WM_CLOSE:
      // When CloseRequested refuses, the window stays open.
      if (core_.CloseRequested()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY: {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      // The child controls die with the window, so their handles are dropped and closed() turns
      // true.
      parts_.fill(nullptr);
      // A run that the close guard let go on ends first; RunFinished quits then.
      if (options_.quitWhenClosed && !core_.state().updateRunning) PostQuitMessage(0);
      return 0;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      // Only the picture part is owner-drawn; other items fall through to default handling.
      if (item->hwndItem == Part(WindowPart::kImage)) {
        DrawPicture(*item);
        return TRUE;
      }
      break;
    }
    case WM_SETCURSOR:
      // Returning TRUE keeps DefWindowProcW from putting the class's arrow back over the wait
      // cursor.
      if (busy_) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_DPICHANGED: {
      // The high word is the new vertical DPI; the suggested rectangle gives the position only,
      // because LayOut then computes the size.
      dpi_ = HIWORD(wparam);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32Window::Command(int id, int notification) {
  if (id == kFirstPartId + static_cast<int>(WindowPart::kStart) && notification == BN_CLICKED) {
    core_.StartClicked();
  } else if (id == kFirstPartId + static_cast<int>(WindowPart::kClose) &&
             notification == BN_CLICKED) {
    core_.CloseClicked();
  } else if (id == kFirstPartId + static_cast<int>(WindowPart::kPortList)) {
    // CBN_DROPDOWN arrives before the list opens, so the core can refill the ports first.
    if (notification == CBN_DROPDOWN) core_.PortListOpening();
    if (notification == CBN_SELENDOK) {
      // CB_GETCURSEL gives the zero-based index of the chosen line.
      core_.PortChosen(
          static_cast<int>(SendMessageW(Part(WindowPart::kPortList), CB_GETCURSEL, 0, 0)));
    }
  } else if (id == kDefaultButtonCommand || id == kEscapeCommand) {
    // Return presses the current default button and Escape presses Close, but only while that
    // button is enabled, so a key cannot do what a disabled button would refuse.
    const WindowPart button = id == kEscapeCommand ? WindowPart::kClose : defaultButton_;
    if (IsWindowEnabled(Part(button))) {
      if (button == WindowPart::kStart) {
        core_.StartClicked();
      } else {
        core_.CloseClicked();
      }
    }
  } else if (id >= kFirstMenuCommand) {
    const int item = id - kFirstMenuCommand;
    const auto shown = menuShown_.find(item);
    // Unknown and disabled items are ignored, so a shortcut does nothing while its item is
    // disabled.
    if (shown == menuShown_.end() || !menuEnabled_[item]) return;
    // The hidden dump command still answers its shortcut.
    if (!shown->second && item != kMenuDumpFirmwareImage) return;
    core_.MenuChosen(item);
  }
}

void Win32Window::DrawPicture(const DRAWITEMSTRUCT& item) {
  // The product picture: a sensor head on its mast with the SDI-12 cable.
  HDC dc = item.hDC;
  // Pens and brushes are made for each paint and deleted at the end.
  FillRect(dc, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  const int width = Scaled(2);
  HPEN mast = CreatePen(PS_SOLID, width, RGB(60, 60, 60));
  HGDIOBJ oldPen = SelectObject(dc, mast);
  MoveToEx(dc, Scaled(24), Scaled(20), nullptr);
  LineTo(dc, Scaled(24), Scaled(44));
  MoveToEx(dc, Scaled(14), Scaled(44), nullptr);
  LineTo(dc, Scaled(34), Scaled(44));
  HBRUSH head = CreateSolidBrush(RGB(40, 110, 170));
  HGDIOBJ oldBrush = SelectObject(dc, head);
  // The head is drawn with the mast pen as its outline and filled with the head brush.
  Ellipse(dc, Scaled(12), Scaled(4), Scaled(36), Scaled(20));
  HPEN cable = CreatePen(PS_SOLID, width, RGB(200, 140, 30));
  SelectObject(dc, cable);
  // Counter-clockwise from the bottom to the top: the right half.
  Arc(dc, Scaled(24), Scaled(26), Scaled(44), Scaled(44), Scaled(34), Scaled(44), Scaled(34),
      Scaled(26));
  // The original pen and brush are put back first, because a GDI object still selected into a DC
  // cannot be deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(mast);
  DeleteObject(cable);
  DeleteObject(head);
}

}  // namespace kivo::win32
