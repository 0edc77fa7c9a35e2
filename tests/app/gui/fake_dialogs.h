// Dialogs that answer at once and remember what the window showed.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

#include "app/gui/dialog_provider.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << text.toStdString();
}

namespace kivo::gui::test {

struct ShownMessage {
  QString text;
  QString title;
  int kind;  // ReportKind, or -1 for an OK/Cancel question, -2 for an OK-only warning
};

class FakeDialogs : public DialogProvider {
 public:
  void Report(QWidget*, const QString& text, const QString& title, ReportKind kind) override {
    shown.push_back({text, title, kind});
    if (onReport) onReport();
  }
  bool AskOkCancel(QWidget*, const QString& text, const QString& title) override {
    shown.push_back({text, title, -1});
    return NextAnswer();
  }
  bool WarnOk(QWidget*, const QString& text, const QString& title) override {
    shown.push_back({text, title, -2});
    return NextAnswer();
  }
  QString OpenFirmwareFile(QWidget*, const QString&) override { return openPath; }
  QString SaveFirmwareImage(QWidget*, const QString&) override { return savePath; }
  void Beep(uint32_t sound) override { beeps.push_back(sound); }

  // Answers for the questions in order; OK once they run out.
  std::deque<bool> answers;
  QString openPath;  // empty: the user cancels
  QString savePath;
  std::vector<ShownMessage> shown;
  std::vector<uint32_t> beeps;
  std::function<void()> onReport;  // runs while the report is up, to look at the window

 private:
  bool NextAnswer() {
    if (answers.empty()) return true;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace kivo::gui::test
