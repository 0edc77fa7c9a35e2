/*
 * Builds the feedback form as a top-level window owned by the main window, places its labels and
 * controls from fixed tables at 96 dots per inch, and scales them to the window's DPI. Button,
 * list and edit notifications are forwarded to web::FeedbackForm, which reads and changes the
 * controls through this class's FeedbackFormView methods and reports upload progress and the
 * send's end through two optional callbacks. The window is built before the core is made and the
 * core is dropped before the window is destroyed, so the core never reaches a missing window.
 * Closing only hides the form, so its contents remain for the next opening.
 */
#include "app/win32/win32_feedback_form.h"
// windows.h (through the header) first: commctrl.h builds on its types.
#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "app/win32/win32_dialogs.h"
#include "transport/utf16_win32.h"
#include "web/feedback_texts.h"

namespace kivo::win32 {
namespace {

using web::FeedbackControl;

constexpr wchar_t kFormClass[] = L"KivoBSLFeedbackForm";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// The client area's size at 96 dots per inch; LayOut scales it.
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 496;
// The drop-down lists' open height.
constexpr int kListDropHeight = 160;

// A control's class, style and place at 96 dots per inch.
struct ControlPlace {
  FeedbackControl control;
  const wchar_t* className;
  DWORD style;
  int x, y, width, height;
};

// WS_TABSTOP puts a control in the Tab order that IsDialogMessageW follows.
constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr DWORD kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

// In tab order.
constexpr ControlPlace kPlaces[] = {
    {FeedbackControl::kName, L"EDIT", kEdit, 190, 10, 260, 23},
    {FeedbackControl::kCompany, L"EDIT", kEdit, 190, 38, 260, 23},
    {FeedbackControl::kEmail, L"EDIT", kEdit, 190, 66, 260, 23},
    {FeedbackControl::kTelephone, L"EDIT", kEdit, 190, 94, 260, 23},
    {FeedbackControl::kFeedbackType, WC_COMBOBOXW, kList, 190, 122, 260, 23},
    {FeedbackControl::kRespondVia, WC_COMBOBOXW, kList, 190, 150, 260, 23},
    {FeedbackControl::kDescriptionLabel, L"STATIC", SS_LEFT | SS_NOPREFIX, 10, 182, 440, 18},
    {FeedbackControl::kDescription, L"EDIT",
     WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP, 10, 202,
     440, 150},
    {FeedbackControl::kSendFile, L"EDIT", WS_BORDER | ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP, 10,
     380, 350, 23},
    {FeedbackControl::kSendFileButton, L"BUTTON", kButton, 370, 379, 80, 25},
    {FeedbackControl::kErrorLog, L"BUTTON", BS_AUTOCHECKBOX, 10, 410, 440, 20},
    {FeedbackControl::kEmailTo, L"EDIT", kEdit, 10, 430, 440, 23},
    {FeedbackControl::kProgress, PROGRESS_CLASSW, 0, 10, 464, 250, 22},
    {FeedbackControl::kSend, L"BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 280, 462, 80, 26},
    {FeedbackControl::kCancel, L"BUTTON", kButton, 370, 462, 80, 26},
};

// A static label's text and its left, top and width at 96 dots per inch; LayOut gives every label
// a height of 18.
struct CaptionPlace {
  const char* text;
  int x, y, width;
};

// LayOut pairs these with captions_ by index, so the order here is the order of the labels
// BuildControls created.
constexpr CaptionPlace kCaptions[] = {
    {web::kNameLabel, 10, 13, 175},          {web::kCompanyLabel, 10, 41, 175},
    {web::kEmailLabel, 10, 69, 175},         {web::kTelephoneLabel, 10, 97, 175},
    {web::kFeedbackTypeLabel, 10, 125, 175}, {web::kRespondViaLabel, 10, 153, 175},
    {web::kSendFileLabel, 10, 360, 440},     {web::kEmailToLabel, 10, 412, 440},
};

// Only the three buttons start with a text; every other control starts empty.
const char* FirstText(FeedbackControl control) {
  switch (control) {
    case FeedbackControl::kSendFileButton:
      return web::kBrowseButton;
    case FeedbackControl::kSend:
      return web::kSendButton;
    case FeedbackControl::kCancel:
      return web::kCancelButton;
    default:
      return "";
  }
}

// The class is registered once per process; icon resource 1 is taken from the program's own file.
void RegisterFormClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW formClass{};
  formClass.cbSize = sizeof(formClass);
  formClass.lpfnWndProc = &Win32FeedbackForm::WindowProc;
  formClass.hInstance = GetModuleHandleW(nullptr);
  formClass.hIcon = LoadIconW(formClass.hInstance, MAKEINTRESOURCEW(1));
  formClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour index plus one is how a window class names a system brush.
  formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  formClass.lpszClassName = kFormClass;
  RegisterClassExW(&formClass);
  registered = true;
}

std::wstring WindowText(HWND control) {
  // Example: a length of 5 gives a buffer of 6 for the ending zero, and the resize trims it to the
  // 5 characters actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The edit controls keep lines as "\r\n"; the form's texts use "\n".
std::string FromControl(const std::wstring& text) {
  // Example: "a\r\nb" from the control becomes "a\nb".
  std::string utf8 = Utf8(text);
  utf8.erase(std::remove(utf8.begin(), utf8.end(), '\r'), utf8.end());
  return utf8;
}

std::wstring ToControl(const std::string& text) {
  // Example: "a\nb" becomes "a\r\nb" for the control.
  std::string withReturns;
  for (char c : text) {
    if (c == '\n') withReturns.push_back('\r');
    withReturns.push_back(c);
  }
  return Utf16(withReturns);
}

// The progress bar takes int values, so larger counts stop at INT_MAX.
int BarValue(uint64_t value) {
  return static_cast<int>(std::min<uint64_t>(value, INT_MAX));
}

}  // namespace

// Passing this as the creation parameter lets WindowProc bind the object during WM_NCCREATE,
// before CreateWindowExW returns.
Win32FeedbackForm::Win32FeedbackForm(HWND owner, web::HttpRequests& requests, IdleRunner whenIdle)
    : owner_(owner),
      whenIdle_(std::move(whenIdle)),
      contact_(kSettingsOrganization, web::kFeedbackSettingsApplication) {
  RegisterFormClass();
  window_ = CreateWindowExW(0, kFormClass, Utf16(web::kFeedbackFormCaption).c_str(), kFormStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_,
                            nullptr, GetModuleHandleW(nullptr), this);
  dpi_ = GetDpiForWindow(window_);
  // GetDpiForWindow returns 0 when it cannot tell; 96 then makes Scaled return its input
  // unchanged.
  if (dpi_ == 0) dpi_ = 96;
  BuildControls();
  LayOut();
  // The core is made last, once every control exists for it to fill.
  core_ = std::make_unique<web::FeedbackForm>(static_cast<web::FeedbackFormView&>(*this), requests);
}

Win32FeedbackForm::~Win32FeedbackForm() {
  // The core goes first so it cannot call back into a window being destroyed; clearing the pointer
  // stops WindowProc from routing destruction messages into this object, and window_ is already
  // null when the owner destroyed the form.
  core_.reset();
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
}

int Win32FeedbackForm::Scaled(int value) const {
  // MulDiv rounds; example: 190 at 144 dots per inch gives 285.
  return MulDiv(value, static_cast<int>(dpi_), 96);
}

void Win32FeedbackForm::BuildControls() {
  for (const CaptionPlace& caption : kCaptions) {
    // Labels get no id; all controls are created at zero size and placed by LayOut.
    captions_.push_back(CreateWindowExW(0, L"STATIC", Utf16(caption.text).c_str(),
                                        WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0,
                                        window_, nullptr, GetModuleHandleW(nullptr), nullptr));
  }
  for (const ControlPlace& place : kPlaces) {
    const bool hidden =
        place.control == FeedbackControl::kErrorLog || place.control == FeedbackControl::kProgress;
    // Each control's id is kFirstFeedbackControlId plus its enum value, which Command subtracts
    // again; the error-log box and the upload bar start hidden.
    HWND control = CreateWindowExW(
        0, place.className, Utf16(FirstText(place.control)).c_str(),
        WS_CHILD | (hidden ? 0 : WS_VISIBLE) | place.style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(
            static_cast<INT_PTR>(kFirstFeedbackControlId + static_cast<int>(place.control))),
        GetModuleHandleW(nullptr), nullptr);
    controls_[static_cast<size_t>(place.control)] = control;
  }
  // The lists are not sorted, so a choice index is its position in the choices array.
  for (const char* type : web::kFeedbackTypeChoices) {
    SendMessageW(Control(FeedbackControl::kFeedbackType), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Utf16(type).c_str()));
  }
  for (const char* via : web::kRespondViaChoices) {
    SendMessageW(Control(FeedbackControl::kRespondVia), CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(Utf16(via).c_str()));
  }
  // Caps what can be typed into the description at the form's maximum.
  SendMessageW(Control(FeedbackControl::kDescription), EM_LIMITTEXT, web::kMaxDescriptionChars, 0);
}

void Win32FeedbackForm::LayOut() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  // Falls back to the system-DPI metrics when the per-DPI call fails.
  if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi_)) {
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  }
  HFONT oldFont = font_;
  font_ = CreateFontIndirectW(&metrics.lfMessageFont);
  // Relies on captions_ still holding one label per kCaptions entry.
  for (size_t i = 0; i < captions_.size(); ++i) {
    const CaptionPlace& place = kCaptions[i];
    MoveWindow(captions_[i], Scaled(place.x), Scaled(place.y), Scaled(place.width), Scaled(18),
               FALSE);
    SendMessageW(captions_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  for (const ControlPlace& place : kPlaces) {
    HWND control = Control(place.control);
    const bool list = place.control == FeedbackControl::kFeedbackType ||
                      place.control == FeedbackControl::kRespondVia;
    MoveWindow(control, Scaled(place.x), Scaled(place.y), Scaled(place.width),
               Scaled(list ? kListDropHeight : place.height), FALSE);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  // The old font is deleted only after every control has been given the new one.
  if (oldFont != nullptr) DeleteObject(oldFont);
  // The scaled client size becomes a window size for this DPI; the position stays where it was.
  RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
  AdjustWindowRectExForDpi(&frame, kFormStyle, FALSE, 0, dpi_);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(window_, nullptr, TRUE);
}

LRESULT CALLBACK Win32FeedbackForm::WindowProc(HWND window, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  // WM_NCCREATE stores the object's pointer; messages before it, or after the pointer is cleared,
  // go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32FeedbackForm*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32FeedbackForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT Win32FeedbackForm::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // The low word is the control's id, the high word its notification code.
      Command(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_CLOSE:
      // Kept for the next time; a send under way is dropped.
      if (core_) core_->Closing();
      // Hiding instead of destroying keeps the window and its texts; the owner is brought forward
      // only when enabled.
      ShowWindow(window_, SW_HIDE);
      if (IsWindowEnabled(owner_)) SetForegroundWindow(owner_);
      return 0;
    case WM_DPICHANGED: {
      // The high word carries the new DPI; the window moves to the suggested corner, and LayOut
      // computes its own size.
      dpi_ = HIWORD(wparam);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut();
      return 0;
    }
    case WM_NCDESTROY: {
      // The main window takes its owned windows with it when it goes.
      HWND gone = window_;
      // Clears every stored handle so later calls see the window gone.
      SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      window_ = nullptr;
      controls_.fill(nullptr);
      captions_.clear();
      return DefWindowProcW(gone, message, wparam, lparam);
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32FeedbackForm::Command(int id, int notification) {
  if (!core_) return;
  // Return and Escape, as the dialog manager sends them.
  if (id == IDOK) id = kFirstFeedbackControlId + static_cast<int>(FeedbackControl::kSend);
  if (id == IDCANCEL) id = kFirstFeedbackControlId + static_cast<int>(FeedbackControl::kCancel);
  const auto control = static_cast<FeedbackControl>(id - kFirstFeedbackControlId);
  switch (control) {
    case FeedbackControl::kSend:
      // Send goes through WhenIdle, so while an update run is in progress it waits until the run
      // has ended; the other actions run at once.
      if (notification == BN_CLICKED) WhenIdle([this] { core_->SendClicked(); });
      break;
    case FeedbackControl::kCancel:
      if (notification == BN_CLICKED) core_->CancelClicked();
      break;
    case FeedbackControl::kSendFileButton:
      if (notification == BN_CLICKED) core_->SendFileClicked();
      break;
    case FeedbackControl::kFeedbackType:
      if (notification == CBN_SELCHANGE) core_->FeedbackTypeChanged();
      break;
    case FeedbackControl::kDescription:
      if (notification == EN_CHANGE) core_->DescriptionChanged();
      break;
    default:
      break;
  }
}

std::string Win32FeedbackForm::Text(FeedbackControl control) {
  return FromControl(WindowText(Control(control)));
}

void Win32FeedbackForm::SetText(FeedbackControl control, const std::string& text) {
  SetWindowTextW(Control(control), ToControl(text).c_str());
}

int Win32FeedbackForm::Choice(FeedbackControl control) {
  // CB_GETCURSEL gives -1 when nothing is chosen.
  return static_cast<int>(SendMessageW(Control(control), CB_GETCURSEL, 0, 0));
}

void Win32FeedbackForm::SetChoice(FeedbackControl control, int index) {
  // An index of -1 clears the selection.
  SendMessageW(Control(control), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32FeedbackForm::SetChecked(FeedbackControl control, bool checked) {
  SendMessageW(Control(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32FeedbackForm::SetEnabled(FeedbackControl control, bool enabled) {
  EnableWindow(Control(control), enabled ? TRUE : FALSE);
}

void Win32FeedbackForm::Focus(FeedbackControl control) {
  SetFocus(Control(control));
}

void Win32FeedbackForm::SetUploadBar(bool shown, uint64_t maximum, uint64_t position) {
  HWND bar = Control(FeedbackControl::kProgress);
  // The range is set before the position so the position is taken within the new range.
  SendMessageW(bar, PBM_SETRANGE32, 0, BarValue(maximum));
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(BarValue(position)), 0);
  // SW_SHOWNA shows the bar without activating it.
  ShowWindow(bar, shown ? SW_SHOWNA : SW_HIDE);
}

bool Win32FeedbackForm::FormVisible() {
  return visible();
}

void Win32FeedbackForm::ShowForm() {
  // Centring happens only when the form becomes visible, so an open form stays where the user
  // moved it; example: an owner spanning 100 to 700 and a form 480 wide give a left edge of 160.
  if (!visible()) {
    // Centred on the main window each time it opens.
    RECT owner{};
    RECT own{};
    GetWindowRect(owner_, &owner);
    GetWindowRect(window_, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    SetWindowPos(window_, nullptr, (owner.left + owner.right - width) / 2,
                 std::max<LONG>(0, (owner.top + owner.bottom - height) / 2), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  // Each showing puts the focus in the Name field.
  SetFocus(Control(FeedbackControl::kName));
}

void Win32FeedbackForm::HideForm() {
  ShowWindow(window_, SW_HIDE);
}

void Win32FeedbackForm::CloseForm() {
  // Sent, not posted, so it takes the same WM_CLOSE path as the title bar's close before this
  // returns.
  SendMessageW(window_, WM_CLOSE, 0, 0);
}

void Win32FeedbackForm::LetPendingMessagesRun() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is posted again for the thread's own loop to end on.
    if (message.message == WM_QUIT) {
      // Kept for the thread's own loop.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Win32FeedbackForm::Message(const std::string& text, const std::string& title, int icon) {
  // The box is owned by the form while it is visible, otherwise by the main window.
  MessageBoxW(visible() ? window_ : owner_, Utf16(text).c_str(), Utf16(title).c_str(),
              MB_OK | MB_SETFOREGROUND | IconForWeb(icon));
}

std::string Win32FeedbackForm::ChooseSendFile() {
  // An empty start folder lets the dialog choose where to open.
  return AskForFile(window_, web::kChooseSendFileTitle, std::string(), false, FileKind::kAny);
}

std::optional<StoredValue> Win32FeedbackForm::ReadContactValue(const std::string& name) {
  return contact_.Read(name);
}

void Win32FeedbackForm::WriteContactValues(const std::vector<NamedStoredValue>& values) {
  contact_.Write(values);
}

std::string Win32FeedbackForm::ApplicationName() {
  return "KivoBSL";
}

void Win32FeedbackForm::WhenIdle(std::function<void()> work) {
  // With no runner given, the work runs at once.
  if (whenIdle_) {
    whenIdle_(std::move(work));
  } else {
    work();
  }
}

void Win32FeedbackForm::UploadProgressed(uint64_t sent, uint64_t total) {
  // Either callback may be unset, and then the event is ignored.
  if (onUploadProgressed) onUploadProgressed(sent, total);
}

void Win32FeedbackForm::SendFinished(int32_t result) {
  if (onSendFinished) onSendFinished(result);
}

}  // namespace kivo::win32
