/*
 * Gives the message-box icon flag for a web-services icon number and runs the common open and save
 * file dialogs. AskForFile builds a double-zero-ended filter from the firmware or any-file rows,
 * fills an OPENFILENAMEW around a wide path buffer, and turns the chosen path back into UTF-8.
 */
#include "app/win32/win32_dialogs.h"
// windows.h (through the header) first: commdlg.h builds on its types.
#include <commdlg.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/window_texts.h"
#include "transport/utf16_win32.h"
#include "web/version_verdict.h"

namespace kivo::win32 {

// Any number other than the three named ones gets the warning icon.
UINT IconForWeb(int icon) {
  switch (icon) {
    case web::kWebIconError:
      return MB_ICONERROR;
    case web::kWebIconInformation:
      return MB_ICONINFORMATION;
    case web::kWebIconQuestion:
      return MB_ICONQUESTION;
    default:
      return MB_ICONWARNING;
  }
}

namespace {

using FilterRow = std::pair<const char*, const char*>;

// The file dialogs' filter: pairs of zero-ended texts, ended by an empty one.
std::wstring Filter(std::initializer_list<FilterRow> rows) {
  // Example: the row ("All files", "*") adds "All files (*)", a zero, "*.*" and a zero; the zero
  // pushed after the loop ends the list.
  std::wstring filter;
  for (const auto& [name, pattern] : rows) {
    filter += Utf16(std::string(name) + " (" + pattern + ")");
    filter.push_back(L'\0');
    // "*" is every file to the user; Windows spells it "*.*".
    filter += std::string(pattern) == "*" ? L"*.*" : Utf16(pattern);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  return filter;
}

std::wstring FirmwareFilter() {
  return Filter({{kFirmwareFilesFilter, kFirmwareFilesPattern}, {kAnyFileFilter, kAnyFilePattern}});
}

std::wstring AnyFileFilter() {
  return Filter({{kAnyFileFilter, kAnyFilePattern}});
}

}  // namespace

std::string AskForFile(HWND owner, const std::string& title, const std::string& startFolder,
                       bool save, FileKind kind) {
  // 32768 wide characters holds the longest extended-length path Windows allows, including its
  // ending zero.
  std::vector<wchar_t> path(32768, L'\0');
  const std::wstring filter = kind == FileKind::kFirmware ? FirmwareFilter() : AnyFileFilter();
  // The wide texts are locals so the pointers stored in the dialog structure stay valid for the
  // whole call.
  const std::wstring caption = Utf16(title);
  const std::wstring folder = Utf16(startFolder);
  const std::wstring suffix = Utf16(kFirmwareDefaultSuffix);
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  // Only the open dialog offers the filter choices; the save dialog gets none.
  dialog.lpstrFilter = save ? nullptr : filter.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  // An empty start folder is passed as null, so the dialog picks its own.
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = caption.c_str();
  dialog.lpstrDefExt = kind == FileKind::kFirmware ? suffix.c_str() : nullptr;
  // OFN_NOCHANGEDIR leaves the process's current folder unchanged; saving asks before overwriting
  // a file, and opening accepts only a file that exists.
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                 (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  // Cancel and a dialog failure both give an empty string.
  return chosen ? Utf8(path.data()) : std::string();
}

}  // namespace kivo::win32
