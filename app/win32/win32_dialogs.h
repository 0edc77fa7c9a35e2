// The system dialogs both of kivobsl.exe's windows use: the message-box icon of a
// web-services message and the file dialogs.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace kivo::win32 {

// MB_ICONERROR and the others for the web services' icon numbers.
UINT IconForWeb(int icon);

enum class FileKind { kFirmware, kAny };

// The open or save dialog over `owner`: the chosen path (UTF-8), empty on Cancel.
std::string AskForFile(HWND owner, const std::string& title, const std::string& startFolder,
                       bool save, FileKind kind);

}  // namespace kivo::win32
