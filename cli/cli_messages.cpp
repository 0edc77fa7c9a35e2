/*
 * Builds the plain-language failure texts kivobsl-cli prints. PortHint maps a negated open code to
 * a "What to do" paragraph. DeviceConnectionProblem and RadioConnectionProblem turn a connection
 * code into one sentence and fall back on PortHint for codes they do not name. ReportHint picks a
 * hint by matching the title and phrases of the window's reports, and FirmwareFileMessage looks at
 * a --firmware path on disk before handing over to the window's text. Shown escapes control
 * characters for quoting, and the other texts end with the code they came from, so the number
 * stays next to the words.
 */
#include "cli/cli_messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/window_texts.h"
#include "transport/platform.h"

namespace kivo::cli {
namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string Code(int code) {
  return " (Error " + std::to_string(code) + ")";
}

// The code at the end of a report ("...\nError -13"), 0 when there is none.
int TrailingErrorCode(const std::string& text) {
  // Searches from the end, so the last code in the report wins; the strtol below starts at the
  // minus sign (offset 6 into "Error -"), so "Error -13" yields -13, not 13.
  const std::size_t at = text.rfind("Error -");
  if (at == std::string::npos) return 0;
  char* end = nullptr;
  const long code = std::strtol(text.c_str() + at + 6, &end, 10);
  // Accepts the number only when it closes the text, a line or a bracketed part; "Error -13 at x"
  // gives 0, and PortHint answers 0 with an empty hint.
  return *end == '\0' || *end == '\n' || *end == ']' ? static_cast<int>(code) : 0;
}

}  // namespace

std::string PortHint(int code, const std::string& port) {
  // Codes arrive negated, so the switch looks at the positive value; a -13 from the open is
  // checked here as 13.
  switch (-code) {
    case EACCES:
    case EPERM:
      return "What to do: this user may not open " + Quoted(port) +
             ". Serial ports belong to the group dialout: join it with\n"
             "  sudo usermod -aG dialout \"$USER\"\n"
             "then log out and back in, and run this again." +
             Code(code);
    // The in-use and missing-port cases print a fixed code (-5, -2) rather than the one received,
    // the same codes ReportHint passes for the window's in-use and not-available texts.
    case 5:  // the port is held
    case EBUSY:
      return "What to do: another program holds " + Quoted(port) +
             " (a terminal program, the updater's window, another kivobsl-cli). Close it, "
             "then run this again." +
             Code(-5);
    case 2:  // no such port
      return "What to do: there is no port " + Quoted(port) +
             ". Check the name given to --port; 'kivobsl-cli ports' lists the ports found." +
             Code(-2);
    case EISDIR:
    case ENOTTY:
    case ENOTDIR:
      return "What to do: " + Quoted(port) +
             " is not a serial device. Give --port a serial port; 'kivobsl-cli ports' lists "
             "them." +
             Code(code);
    default:
      return std::string();
  }
}

std::string RadioConnectionProblem(int code, const std::string& port,
                                   const std::string& station) {
  // Only the no-answer code -20 gets radio wording with the station's name; every other code reads
  // the same as over a cable.
  if (code != -20) return DeviceConnectionProblem(code, port);
  const std::string silence =
      station.empty() ? "no logger answered" : "the logger " + Quoted(station) + " did not answer";
  return silence + " over the radio link on " + Quoted(port) +
         ". Check the station's name, that the logger is switched on and in range, and that "
         "the port's radio module is on the logger's channel (--link-channel, "
         "--link-sub-channel), then try again. (error " + std::to_string(code) + ")";
}

std::string DeviceConnectionProblem(int code, const std::string& port) {
  const std::string on = " on " + Quoted(port);
  const std::string error = " (error " + std::to_string(code) + ")";
  switch (code) {
    case -20:
      return "no device answered" + on + ". Check that the logger is switched on and its "
             "cable is plugged into this port, then try again." + error;
    case -31:
      return "the device" + on + " gave only empty answers. Check that the logger is "
             "switched on and is the device on this port, then try again." + error;
    case -32:
      return "every command sent" + on + " came back as it was sent: the line echoes (a cable "
             "that loops back, or a modem or terminal on it). Check the cable and that this is "
             "the logger's port." + error;
    case -30:
      return "a device answered" + on + ", but not as the maker's loggers do. Check that this "
             "is the logger's port." + error;
    case -80:
    case -81:
      return "a sensor's firmware loader answers" + on + ", not a logger: a sensor update there "
             "did not finish. Finish it with 'kivobsl-cli update --port " + port +
             "', or disconnect the sensor, then try again." + error;
    default: {
      const std::string hint = PortHint(code, port);
      // A code with no case of its own names the port and adds PortHint's advice on a second line
      // when PortHint has any; otherwise the text is that one line.
      return "could not use the port " + Quoted(port) + error + (hint.empty() ? "" : "\n" + hint);
    }
  }
}

std::string Shown(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      // The 8-byte buffer holds the four characters of \xNN and the terminator.
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      shown += code;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string ReportHint(const std::string& title, const std::string& text,
                       const std::string& port) {
  // The two saved-settings checks come before the title test below, which returns empty for any
  // title but "Connection Error".
  if (title == "Saved Settings" &&
      text.find("Nothing was written into the sensor") != std::string::npos) {
    return "What to do: if it is that sensor, run again on a terminal and answer OK, or pass "
           "--yes, or name the settings file with --from FILE.";
  }
  if (title == "Saved Settings" && text.find("holds those of another sensor") != std::string::npos) {
    return "What to do: update this sensor without --from; to write the file into it all the "
           "same, use 'kivobsl-cli restore --from FILE', which shows both and asks.";
  }
  if (title != "Connection Error") return std::string();
  if (text.find("is already in use by another application") != std::string::npos) {
    return PortHint(-5, port);
  }
  if (text.find("isn't available") != std::string::npos) return PortHint(-2, port);
  // Neither phrase matched: the hint comes from the trailing code, or is empty when there is none.
  return PortHint(TrailingErrorCode(text), port);
}

std::string FirmwareFileMessage(int result, const std::string& path,
                                const std::string& windowTitle) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The error_code overload keeps a bad path from throwing; a failure other than a missing path
  // leaves a type that is neither not_found nor directory and falls through to the checks below.
  const fs::file_status status = fs::status(PathFromUtf8(path), error);
  if (status.type() == fs::file_type::not_found) {
    return "There is no file " + Quoted(path) + ". Check the name given to --firmware." +
           Code(result);
  }
  if (status.type() == fs::file_type::directory) {
    return Quoted(path) + " is a folder, not a firmware file. Give --firmware a TI-Text file " +
           "('kivobsl-cli dump FILE' writes one)." + Code(result);
  }
  if (result == -EACCES) {
    return "This user may not read " + Quoted(path) + "." + Code(result);
  }
  // Only the file's name, not its folder, goes into the window's text.
  return OpenFileErrorMessage(result, Utf8FromPath(PathFromUtf8(path).filename()), windowTitle);
}

}  // namespace kivo::cli
