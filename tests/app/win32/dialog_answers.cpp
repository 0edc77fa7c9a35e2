/*
 * Answers each message box and file dialog that comes up on the test's thread and records what it
 * showed. The constructor installs a thread-local CBT hook, and the static Hook reaches the object
 * through gCurrent. On each activation of a window of the system's dialog class, Hook calls
 * Answer. Answer records the title, the centre and the text, then posts a command to the dialog.
 * Only one object is reached at a time: the newest one constructed, until its destructor clears
 * the pointer.
 */
#include "tests/app/win32/dialog_answers.h"

#include <algorithm>

#include "transport/utf16_win32.h"

namespace kivo::win32::test {
namespace {

// The hook callback carries no user data, so this is its only route to the object; a second
// DialogAnswers would take it over.
DialogAnswers* gCurrent = nullptr;

// The message box's text control, and the file dialogs' name box (cmb13, edt1).
constexpr int kMessageTextId = 0xFFFF;
constexpr int kFileNameComboId = 0x47C;
constexpr int kFileNameEditId = 0x480;

std::string TextOf(HWND window) {
  wchar_t text[8192] = {};
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return Utf8(text);
}

}  // namespace

DialogAnswers::DialogAnswers() {
  gCurrent = this;
  hook_ = SetWindowsHookExW(WH_CBT, &DialogAnswers::Hook, nullptr, GetCurrentThreadId());
}

DialogAnswers::~DialogAnswers() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  gCurrent = nullptr;
}

LRESULT CALLBACK DialogAnswers::Hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && gCurrent != nullptr) {
    HWND window = reinterpret_cast<HWND>(wparam);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (std::wstring(className) == L"#32770") gCurrent->Answer(window);
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

void DialogAnswers::Answer(HWND dialog) {
  // A dialog can be activated more than once; the set makes sure each window is recorded and
  // answered only on its first activation.
  if (!answered_.insert(dialog).second) return;
  ShownDialog seen{TextOf(dialog), "", {}};
  RECT place{};
  GetWindowRect(dialog, &place);
  seen.centre = {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  const bool fileDialog = GetDlgItem(dialog, kFileNameComboId) != nullptr ||
                          GetDlgItem(dialog, kFileNameEditId) != nullptr;
  if (fileDialog) {
    shown.push_back(seen);
    if (fileName.empty()) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      return;
    }
    // Typed as a user would: with the system's separators.
    std::wstring name = Utf16(fileName);
    std::replace(name.begin(), name.end(), L'/', L'\\');
    // Clearing the name means the next file dialog is cancelled unless the test sets a name again.
    fileName.clear();
    HWND box = GetDlgItem(dialog, kFileNameComboId);
    if (box == nullptr) box = GetDlgItem(dialog, kFileNameEditId);
    SetWindowTextW(box, name.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    return;
  }
  HWND text = GetDlgItem(dialog, kMessageTextId);
  if (text != nullptr) seen.text = TextOf(text);
  shown.push_back(seen);
  if (whileShown) whileShown(seen);
  int answer = GetDlgItem(dialog, IDOK) != nullptr ? IDOK : IDYES;
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  // The answer is posted, not sent, so the hook returns first and the dialog handles the click
  // from its own message loop once it runs.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
}

}  // namespace kivo::win32::test
