// What kivobsl-cli adds to a failure in its own words: what to do about a port that
// could not be opened, and what is wrong with a --firmware path. The run's reports
// keep the window's texts; these come after them, or in place of the window's text
// where the command line names a file.
#pragma once

#include <string>

namespace kivo::cli {

// "What to do: ..." for a port that could not be opened, from the open's code (minus
// an errno; -5 in use, -2 no such port), naming `port` as given; empty for a code
// with nothing more to say.
std::string PortHint(int code, const std::string& port);

// The hint for a report of the update run: its "Connection Error" texts tell a port
// in use, a missing port or the open's error code; a run that left saved settings
// unused for want of an answer gets the ways to give one; empty for any other report.
std::string ReportHint(const std::string& title, const std::string& text,
                       const std::string& port);

// Why `kivobsl-cli device` reached no logger on `port` (the connection's `code`), as
// one sentence with what to do and the code at its end: nothing answered, the line
// echoes, an answer no logger gives, a sensor's loader answering, or the port itself.
std::string DeviceConnectionProblem(int code, const std::string& port);
// The same over a radio link: what to check when no logger answered over the air.
std::string RadioConnectionProblem(int code, const std::string& port, const std::string& station);

// `text` as a message may show it: a carriage return, line feed or tab as \r, \n, \t,
// any other control character as \xNN, so a value can never break or rewrite the
// line it is quoted in.
std::string Shown(const std::string& text);

// Why the firmware file at `path` was refused (`result` from the loader), in plain
// words when the path is missing, a folder or unreadable; else the window's text for
// `result`. Either way the loader's code is kept at the end.
std::string FirmwareFileMessage(int result, const std::string& path,
                                const std::string& windowTitle);

}  // namespace kivo::cli
