/*
 * Shows how every port's run is going, either redrawn in place as one line per port or, when that
 * cannot work, as plain lines prefixed with the port. RunLine takes each standard-error line of a
 * run and picks out progress lines and report headings to update that port's row; Ended puts a
 * summary in the row. In live mode Tick redraws at most every 100 ms, and only after a change, and
 * Close draws one last frame and stops any further drawing.
 */
#include "cli/batch_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace kivo::cli {
namespace {

// A report or question heading as a run prints it: "== Title (kind) ==".
bool ParseHeading(const std::string& line, std::string* title) {
  // The shortest heading is "== x ==", seven characters. "== Port busy (error) ==" gives "Port
  // busy": the part from the last " (" on is dropped.
  if (line.size() < 7 || line.rfind("== ", 0) != 0 ||
      line.compare(line.size() - 3, 3, " ==") != 0) {
    return false;
  }
  std::string inner = line.substr(3, line.size() - 6);
  const std::size_t kind = inner.rfind(" (");
  if (kind != std::string::npos) inner.erase(kind);
  *title = inner;
  return !inner.empty();
}

int TerminalColumns(std::FILE* out) {
  winsize size{};
  // Output that is not a terminal, or a width of 20 columns or less, falls back to 80 columns; the
  // row count falls back to 24 in the same way.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
  return 80;
}

int TerminalRows(std::FILE* out) {
  winsize size{};
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
  return 24;
}

}  // namespace

bool ParseProgressLine(const std::string& line, int* percent, std::string* status) {
  // "[" three characters of right-aligned number "%] " then the status.
  if (line.size() < 7 || line[0] != '[' || line.compare(4, 3, "%] ") != 0) return false;
  const std::string number = line.substr(1, 3);
  const std::size_t first = number.find_first_not_of(' ');
  // "[ 42%] Erasing" gives a percent of 42 and a status of "Erasing"; a number field of three
  // spaces is not a progress line.
  if (first == std::string::npos) return false;
  int value = 0;
  for (std::size_t i = first; i < number.size(); ++i) {
    if (number[i] < '0' || number[i] > '9') return false;
    value = value * 10 + (number[i] - '0');
  }
  *percent = value;
  *status = line.substr(7);
  return true;
}

BatchDisplay::BatchDisplay(std::FILE* out, bool live, const std::vector<std::string>& ports)
    : out_(out), live_(live) {
  for (const std::string& port : ports) {
    rows_.push_back(Row{port});
    portWidth_ = std::max(portWidth_, port.size());
  }
  // Lines that do not all fit on the screen cannot be redrawn in place.
  if (live_ && rows_.size() >= static_cast<std::size_t>(TerminalRows(out_))) live_ = false;
}

void BatchDisplay::RunLine(std::size_t i, const std::string& line) {
  if (i >= rows_.size()) return;
  Row& row = rows_[i];
  int percent = 0;
  std::string text;
  if (ParseProgressLine(line, &percent, &text)) {
    row.percent = percent;
    row.stage = text;
    changed_ = true;
  } else if (ParseHeading(line, &text)) {
    row.stage = text;
    changed_ = true;
  }
  // Outside live mode every non-empty line is printed with its port, whether or not it updated the
  // row.
  if (!live_ && !line.empty()) {
    std::fprintf(out_, "%s: %s\n", row.port.c_str(), line.c_str());
    std::fflush(out_);
  }
}

void BatchDisplay::Ended(std::size_t i, const std::string& summary) {
  if (i >= rows_.size()) return;
  rows_[i].ended = true;
  // The summary takes the place of the stage, and RowText then blanks the percent column for this
  // row.
  rows_[i].stage = summary;
  changed_ = true;
  if (!live_) {
    std::fprintf(out_, "%s: ended: %s\n", rows_[i].port.c_str(), summary.c_str());
    std::fflush(out_);
  }
}

std::string BatchDisplay::RowText(const Row& row) const {
  std::string port = row.port;
  // Ports are padded to the longest port name so the percent columns line up; the blank for an
  // ended row is seven spaces, as wide as "[100%] ".
  port.resize(portWidth_, ' ');
  char percent[16];
  std::snprintf(percent, sizeof percent, "[%3d%%] ", row.percent);
  std::string text = port + "  " + (row.ended ? std::string("       ") : percent) + row.stage;
  // One column less than the terminal's width is used, so a full line does not reach the last
  // column and wrap, which would break the cursor-up count.
  const std::size_t columns = static_cast<std::size_t>(TerminalColumns(out_)) - 1;
  if (text.size() > columns) text.resize(columns);
  return text;
}

void BatchDisplay::Draw() {
  std::string frame;
  // After the first frame the cursor moves up one line per row, then each row is cleared and
  // rewritten, so the block stays in place.
  if (drawn_) frame += "\033[" + std::to_string(rows_.size()) + "A";
  for (const Row& row : rows_) frame += "\r\033[K" + RowText(row) + "\n";
  std::fputs(frame.c_str(), out_);
  std::fflush(out_);
  drawn_ = true;
  changed_ = false;
  lastDraw_ = std::chrono::steady_clock::now();
}

void BatchDisplay::Tick() {
  if (!live_ || closed_ || !changed_) return;
  // The first frame is drawn at once; later ones wait until 100 ms have passed since the last
  // draw, and changes meanwhile are drawn together.
  if (drawn_ && std::chrono::steady_clock::now() - lastDraw_ < std::chrono::milliseconds(100)) {
    return;
  }
  Draw();
}

void BatchDisplay::Close() {
  // The last frame is drawn even when the throttle would skip it or nothing changed, so the final
  // state stays on screen; after this, Tick draws nothing.
  if (live_ && !closed_) Draw();
  closed_ = true;
}

}  // namespace kivo::cli
