// What the update sequence needs from a front end (the desktop window or the
// headless command line). The sequence itself knows no toolkit.
#pragma once

#include <string>

namespace kivo {

// Report kinds: 0 warning, 1 error, 2 information, 4 plain (no icon); 3 only changes the beep.
enum ReportKind : int {
  kReportWarning = 0,
  kReportError = 1,
  kReportInformation = 2,
  kReportQuestionBeep = 3,
  kReportPlain = 4,
};

class UpdateFrontEnd {
 public:
  virtual ~UpdateFrontEnd() = default;

  // The one-line status: set the text, repaint, let pending events run once.
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void SetStatusVisible(bool visible) = 0;
  // The progress bar, 0 to 100 (the front end clamps). Each step fills it anew: the
  // erase fills the whole bar, then the upload starts again from a fifth.
  virtual void SetProgress(int position) = 0;
  // The whole run's progress, 0 to 100, which never falls: for a front end that
  // shows one number for the run rather than the bar.
  virtual void SetRunProgress(int percent) { (void)percent; }
  // The label that tells the user whether to connect or disconnect the sensor.
  virtual void SetConnectLabel(const std::string& text) = 0;
  // Repaint and let pending events run once (the close guard may run here).
  virtual void Pump() = 0;
  // Start or end of a run: busy cursor, controls disabled or enabled again.
  virtual void SetRunning(bool running) = 0;
  // One message with a single OK button; returns when the user has seen it.
  // The sequence logs the text itself.
  virtual void Report(const std::string& text, const std::string& title, ReportKind kind) = 0;
  // An OK/Cancel question: true for OK, false for Cancel.
  virtual bool Ask(const std::string& text, const std::string& title) = 0;
  // Whether someone answers the questions (a person, or a choice made beforehand);
  // false when every question is answered Cancel for want of anyone to ask.
  virtual bool CanAnswer() const { return true; }
  // The information beep at the end of a successful run.
  virtual void Beep() = 0;
};

}  // namespace kivo
