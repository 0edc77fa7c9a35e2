// Answers the window's real dialogs (message boxes and the file dialogs) from a
// hook on the test's own thread, the moment each one becomes active, and remembers
// what each showed. Nothing waits: the answer is a message posted to the dialog.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kivo::win32::test {

struct ShownDialog {
  std::string title;
  std::string text;
  POINT centre{};  // where the dialog's middle was when it came up
};

class DialogAnswers {
 public:
  DialogAnswers();
  ~DialogAnswers();
  DialogAnswers(const DialogAnswers&) = delete;
  DialogAnswers& operator=(const DialogAnswers&) = delete;

  // IDOK, IDCANCEL, IDYES or IDNO for the message boxes in turn; IDOK once they run
  // out (IDYES for a box without OK).
  std::deque<int> answers;
  // The name typed into the next file dialog; empty: the dialog is cancelled.
  std::string fileName;
  // Runs while a message box is up, before it is answered.
  std::function<void(const ShownDialog&)> whileShown;
  std::vector<ShownDialog> shown;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam);
  void Answer(HWND dialog);

  HHOOK hook_ = nullptr;
  std::set<HWND> answered_;
};

}  // namespace kivo::win32::test
