/*
 * Drives the update run's progress, reports and questions on a terminal stream. Progress reaches
 * the stream only through Draw. Draw either rewrites one live line in place or prints a plain
 * status line. lineOpen_ marks an unfinished live line, and Report, Ask and SetConnectLabel call
 * EndLiveLine first so their text starts on a fresh line. Every report and question is printed and
 * also kept in order for the caller to read back. Answers come from the AnswerPolicy fixed at
 * construction.
 */
#include "cli/terminal_frontend.h"

#include "cli/console.h"

#include <algorithm>
#include <cctype>

namespace kivo::cli {

const char* ReportKindName(ReportKind kind) {
  switch (kind) {
    case kReportWarning:
      return "warning";
    case kReportError:
      return "error";
    case kReportInformation:
      return "information";
    default:
      return "plain";
  }
}

// --yes is checked first, so with both flags the answer is OK; without either, the policy follows
// whether standard input is a terminal.
AnswerPolicy ChooseAnswerPolicy(bool yes, bool no) {
  if (yes) return AnswerPolicy::kAlwaysOk;
  if (no) return AnswerPolicy::kAlwaysCancel;
  return IsTerminal(stdin) ? AnswerPolicy::kAskTerminal : AnswerPolicy::kNoTerminal;
}

TerminalFrontEnd::TerminalFrontEnd(AnswerPolicy policy, std::FILE* out, std::FILE* in, bool liveBar)
    : policy_(policy), out_(out), in_(in), liveBar_(liveBar) {}

void TerminalFrontEnd::Draw() {
  if (!statusVisible_) return;
  if (liveBar_) {
    constexpr int kWidth = 30;
    // Integer scaling, e.g. 47% gives 47 * 30 / 100 = 14 '#' then 16 '.'; the carriage return and
    // erase-line escape rewrite the same line each time.
    int filled = progress_ * kWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, '.');
    std::fprintf(out_, "\r\033[K[%s] %3d%%  %s", bar.c_str(), progress_, status_.c_str());
    lineOpen_ = true;
  } else {
    std::fprintf(out_, "[%3d%%] %s\n", progress_, status_.c_str());
    // Remembered so that SetRunProgress prints the next plain line only ten points later.
    lastPrinted_ = progress_;
  }
  std::fflush(out_);
}

void TerminalFrontEnd::EndLiveLine() {
  if (lineOpen_) {
    std::fputc('\n', out_);
    lineOpen_ = false;
  }
}

void TerminalFrontEnd::ShowStatus(const std::string& text) {
  status_ = text;
  Draw();
}

void TerminalFrontEnd::SetStatusVisible(bool visible) {
  // Only a change acts: showing draws the current status at once, and hiding closes an open live
  // line.
  if (visible == statusVisible_) return;
  statusVisible_ = visible;
  if (visible) {
    Draw();
  } else {
    EndLiveLine();
  }
}

void TerminalFrontEnd::SetProgress(int) {
  // The window's bar starts again for each step; the line shows the whole run's.
}

void TerminalFrontEnd::SetRunProgress(int position) {
  // Out-of-range positions are clamped, e.g. 130 becomes 100. lastPrinted_ starts at -100, so the
  // first change always prints; after printing at 20, a plain line next prints at 30 or more and
  // 25 is skipped.
  position = std::clamp(position, 0, 100);
  if (position == progress_) return;
  progress_ = position;
  // Without a live bar, a line per ten points keeps a log readable.
  if (liveBar_ || progress_ >= lastPrinted_ + 10) Draw();
}

void TerminalFrontEnd::SetConnectLabel(const std::string& text) {
  EndLiveLine();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void TerminalFrontEnd::SetRunning(bool running) {
  if (!running) EndLiveLine();
}

void TerminalFrontEnd::Report(const std::string& text, const std::string& title, ReportKind kind) {
  EndLiveLine();
  reports_.push_back({title, text, kind});
  std::fprintf(out_, "\n== %s (%s) ==\n%s\n", title.c_str(), ReportKindName(kind), text.c_str());
  // The hint is asked for only when one was set, and an empty hint prints nothing.
  const std::string hint = hint_ ? hint_(title, text) : std::string();
  if (!hint.empty()) std::fprintf(out_, "\n%s\n", hint.c_str());
  std::fputc('\n', out_);
  std::fflush(out_);
}

bool TerminalFrontEnd::Ask(const std::string& text, const std::string& title) {
  EndLiveLine();
  std::fprintf(out_, "\n== %s (question) ==\n%s\n", title.c_str(), text.c_str());
  bool ok = false;
  switch (policy_) {
    case AnswerPolicy::kAlwaysOk:
      ok = true;
      std::fprintf(out_, "Answered OK (--yes).\n\n");
      break;
    case AnswerPolicy::kAlwaysCancel:
      std::fprintf(out_, "Answered Cancel (--no).\n\n");
      break;
    case AnswerPolicy::kNoTerminal:
      std::fprintf(out_,
                   "Answered Cancel: there is no terminal to ask on. In a script, --yes answers "
                   "OK and --no Cancel.\n\n");
      break;
    case AnswerPolicy::kAskTerminal:
      for (;;) {
        std::fprintf(out_, "Type OK or Cancel: ");
        std::fflush(out_);
        char line[64];
        // A typed line longer than 63 characters arrives in pieces, each judged as its own answer.
        if (std::fgets(line, sizeof line, in_) == nullptr) break;  // end of input: Cancel
        std::string answer(line);
        std::transform(answer.begin(), answer.end(), answer.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // On an all-blank line find_last_not_of gives npos and npos + 1 wraps to 0, so the answer
        // becomes empty and the prompt repeats, as it does for any unknown word.
        answer.erase(answer.find_last_not_of(" \r\n\t") + 1);
        if (answer == "ok" || answer == "o" || answer == "y" || answer == "yes") {
          ok = true;
          break;
        }
        if (answer == "cancel" || answer == "c" || answer == "n" || answer == "no") break;
      }
      std::fputc('\n', out_);
      break;
  }
  std::fflush(out_);
  // Every question is recorded with its answer, whichever policy gave it.
  questions_.push_back({title, text, ok});
  return ok;
}

void TerminalFrontEnd::Beep() {
  // Only with the live bar; plain status output never gets a bell character.
  if (liveBar_) std::fputc('\a', out_);
}

}  // namespace kivo::cli
