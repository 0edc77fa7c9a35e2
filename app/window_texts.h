// Texts of the main window's own messages (the update run builds its own). Each
// is put together from fixed pieces, the window title and the target's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo {

inline constexpr char kNoCommPortsFound[] = "No Comm Ports Found";

// Names as a sentence lists them: "a", "a and b", "a, b and c".
std::string JoinedNames(const std::vector<std::string>& names);

inline constexpr char kFileErrorTitle[] = "File Error";
// The three ways opening a firmware file can fail: -100 not TI-Text, -60 out of
// memory, anything else could not be read. `fileName` is without its folder.
std::string OpenFileErrorMessage(int result, const std::string& fileName,
                                 const std::string& windowTitle);
// What was wrong with the file, as a line to add to that message: the reader's own
// finding for -100 (`loadProblem`), the system's reason for a file that could not
// be read, nothing otherwise.
std::string OpenFileProblem(int result, const std::string& loadProblem);

// The firmware file dialogs: titles, and the open dialog's two filters with their
// patterns; both dialogs add ".txt" to a name typed without one.
inline constexpr char kOpenFirmwareTitle[] = "Please select a firmware file";
inline constexpr char kFirmwareFilesFilter[] = "Firmware File";
inline constexpr char kFirmwareFilesPattern[] = "*.txt";
inline constexpr char kAnyFileFilter[] = "Any File";
inline constexpr char kAnyFilePattern[] = "*";
inline constexpr char kFirmwareDefaultSuffix[] = "txt";
inline constexpr char kSaveImageTitle[] = "Save Firmware Image";

inline constexpr char kDumpErrorTitle[] = "Error";

std::string DumpErrorMessage(int result);

inline constexpr char kQuitGuardTitle[] = "Don't Quit Now!";
std::string QuitGuardMessage(const std::string& windowTitle, const std::string& targetName);

inline constexpr char kHelpTitle[] = "Help";
std::string HelpText(const std::string& windowTitle, const std::string& targetName);

// `fileVersion` is the program's version, or empty when it has none ("Unknown").
// The first line names the system the program was built for.
std::string AboutText(const std::string& fileVersion);
std::string AboutTitle(const std::string& targetName);

// Beep that goes with a report kind: 0x10 error, 0x40 information, 0x20 for 3,
// 0x30 for a warning and every other kind.
uint32_t ReportBeepSound(int kind);
inline constexpr uint32_t kInformationBeep = 0x40;

}  // namespace kivo
