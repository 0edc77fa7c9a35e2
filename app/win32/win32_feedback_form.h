// frmWeb on plain Win32: the feedback form's controls, built here and handed to the
// toolkit-free FeedbackForm, which decides what they show and what sending does.
// The form is a window of its own, owned by the main window; closing it hides it
// for the next time.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transport/registry_values_win32.h"
#include "web/feedback_form.h"
#include "web/http_requests.h"

namespace kivo::win32 {

// The controls' identifiers: this plus FeedbackControl, for tests that drive the
// form by messages.
constexpr int kFirstFeedbackControlId = 300;

class Win32FeedbackForm : private web::FeedbackFormView {
 public:
  using IdleRunner = std::function<void(std::function<void()>)>;

  // `owner` is the main window; `requests` must outlive the form.
  Win32FeedbackForm(HWND owner, web::HttpRequests& requests, IdleRunner whenIdle);
  ~Win32FeedbackForm() override;
  Win32FeedbackForm(const Win32FeedbackForm&) = delete;
  Win32FeedbackForm& operator=(const Win32FeedbackForm&) = delete;

  web::FeedbackForm& core() { return *core_; }
  HWND handle() const { return window_; }
  HWND Control(web::FeedbackControl control) const {
    return controls_[static_cast<size_t>(control)];
  }
  bool visible() const { return IsWindowVisible(window_) != FALSE; }
  // What happened, for tests.
  std::function<void(int32_t)> onSendFinished;
  std::function<void(uint64_t, uint64_t)> onUploadProgressed;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void BuildControls();
  void LayOut();
  void Command(int id, int notification);
  int Scaled(int value) const;

  // --- FeedbackFormView ---
  std::string Text(web::FeedbackControl control) override;
  void SetText(web::FeedbackControl control, const std::string& text) override;
  int Choice(web::FeedbackControl control) override;
  void SetChoice(web::FeedbackControl control, int index) override;
  void SetChecked(web::FeedbackControl control, bool checked) override;
  void SetEnabled(web::FeedbackControl control, bool enabled) override;
  void Focus(web::FeedbackControl control) override;
  void SetUploadBar(bool shown, uint64_t maximum, uint64_t position) override;
  bool FormVisible() override;
  void ShowForm() override;
  void HideForm() override;
  void CloseForm() override;
  void LetPendingMessagesRun() override;
  void Message(const std::string& text, const std::string& title, int icon) override;
  std::string ChooseSendFile() override;
  std::optional<StoredValue> ReadContactValue(const std::string& name) override;
  void WriteContactValues(const std::vector<NamedStoredValue>& values) override;
  std::string ApplicationName() override;
  void WhenIdle(std::function<void()> work) override;
  void UploadProgressed(uint64_t sent, uint64_t total) override;
  void SendFinished(int32_t result) override;

  HWND owner_;
  HWND window_ = nullptr;
  IdleRunner whenIdle_;
  RegistryValues contact_;
  std::array<HWND, 15> controls_{};
  std::vector<HWND> captions_;  // the labels beside the controls
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
  std::unique_ptr<web::FeedbackForm> core_;
};

}  // namespace kivo::win32
