// The update run's front end on a terminal: progress on standard error (a live
// bar on a terminal, status lines otherwise), reports printed as the window would
// show them, questions asked on the terminal or answered by a flag.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/update_frontend.h"

namespace kivo::cli {

// kNoTerminal answers Cancel as kAlwaysCancel (--no) does, and says how a script answers.
enum class AnswerPolicy { kAskTerminal, kAlwaysOk, kAlwaysCancel, kNoTerminal };

// The policy of --yes, --no, or a terminal on standard input when there is one.
AnswerPolicy ChooseAnswerPolicy(bool yes, bool no);

struct ShownReport {
  std::string title, text;
  ReportKind kind;
};
struct AskedQuestion {
  std::string title, text;
  bool ok;
};

class TerminalFrontEnd : public UpdateFrontEnd {
 public:
  // `in` is read only with kAskTerminal; `liveBar` redraws one line in place.
  TerminalFrontEnd(AnswerPolicy policy, std::FILE* out, std::FILE* in, bool liveBar);

  void ShowStatus(const std::string& text) override;
  void SetStatusVisible(bool visible) override;
  void SetProgress(int position) override;
  void SetRunProgress(int percent) override;
  void SetConnectLabel(const std::string& text) override;
  void Pump() override {
    if (onPump_) onPump_();
  }
  // Runs at every pump of the run (the place to notice an interrupt).
  void SetOnPump(std::function<void()> onPump) { onPump_ = std::move(onPump); }
  // What to print after a report (a "What to do:" line); empty: nothing.
  void SetReportHint(std::function<std::string(const std::string& title, const std::string& text)>
                         hint) {
    hint_ = std::move(hint);
  }
  void SetRunning(bool running) override;
  void Report(const std::string& text, const std::string& title, ReportKind kind) override;
  bool Ask(const std::string& text, const std::string& title) override;
  bool CanAnswer() const override { return policy_ != AnswerPolicy::kNoTerminal; }
  void Beep() override;

  const std::vector<ShownReport>& Reports() const { return reports_; }
  const std::vector<AskedQuestion>& Questions() const { return questions_; }
  int Progress() const { return progress_; }
  const std::string& Status() const { return status_; }

 private:
  void Draw();
  void EndLiveLine();

  AnswerPolicy policy_;
  std::FILE* out_;
  std::FILE* in_;
  bool liveBar_;
  bool lineOpen_ = false;
  // The status line is drawn only while the run shows it: a failed run hides it
  // before it sets the bar back to 0, and that is not news.
  bool statusVisible_ = false;
  int progress_ = 0;
  int lastPrinted_ = -100;
  std::string status_;
  std::vector<ShownReport> reports_;
  std::vector<AskedQuestion> questions_;
  std::function<void()> onPump_;
  std::function<std::string(const std::string&, const std::string&)> hint_;
};

const char* ReportKindName(ReportKind kind);

}  // namespace kivo::cli
