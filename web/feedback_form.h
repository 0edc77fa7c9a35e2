// The feedback form without a toolkit: what it shows when it opens, what each
// control does, the checks before a send in their order and where they put the
// focus, the post with its fields and files, the upload's progress bar and the
// messages at the end. The Qt and the Win32 form are views of it: they build the
// controls, hand the user's actions here and carry out what it asks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transport/stored_value.h"
#include "web/feedback_texts.h"
#include "web/http_requests.h"

namespace kivo {
class KivoLog;
}

namespace kivo::web {

// What the main window hands over before the form is shown.
struct FeedbackSetup {
  std::string productName;  // the main window's caption; the application's name when empty
  std::string versionText;  // the firmware image's name, "BRN22 1.07"
  std::string registeredName;
  std::string registeredCompany;
  std::string defaultRecipient;      // used when the form names no representative
  std::array<std::string, 3> files;  // attached when not empty; the error file first
  std::string programFolder;
};

// Where the contact data is kept: the settings application (registry key
// HKEY_CURRENT_USER\Software\Vazavad Devices, Inc\FeedbackForm) and its values.
inline constexpr char kFeedbackSettingsApplication[] = "FeedbackForm";

// The controls a view has. Their object names ("edName", ...) are in
// FeedbackControlName, their fixed texts in feedback_texts.h.
enum class FeedbackControl {
  kName,
  kCompany,
  kEmail,
  kTelephone,
  kFeedbackType,      // a drop-down list of kFeedbackTypeChoices
  kRespondVia,        // a drop-down list of kRespondViaChoices
  kDescriptionLabel,  // follows the feedback type
  kDescription,       // at most kMaxDescriptionChars characters
  kSendFile,          // read-only: the extra file's path
  kSendFileButton,
  kErrorLog,  // a check box, never shown
  kEmailTo,
  kProgress,  // the upload's bar, shown only for large uploads
  kSend,
  kCancel,
};
const char* FeedbackControlName(FeedbackControl control);

class FeedbackFormView {
 public:
  virtual ~FeedbackFormView() = default;

  // Edit fields, the description and the labels, as UTF-8.
  virtual std::string Text(FeedbackControl control) = 0;
  virtual void SetText(FeedbackControl control, const std::string& text) = 0;
  // The drop-down lists' chosen row, -1 for none.
  virtual int Choice(FeedbackControl control) = 0;
  virtual void SetChoice(FeedbackControl control, int index) = 0;
  virtual void SetChecked(FeedbackControl control, bool checked) = 0;
  virtual void SetEnabled(FeedbackControl control, bool enabled) = 0;
  virtual void Focus(FeedbackControl control) = 0;
  // The upload bar: shown or hidden, with its range 0..maximum and position.
  virtual void SetUploadBar(bool shown, uint64_t maximum, uint64_t position) = 0;

  virtual bool FormVisible() = 0;
  // Shows the form and brings it to the front.
  virtual void ShowForm() = 0;
  virtual void HideForm() = 0;
  // Closes the form as its close box would (the view then calls Closing()).
  virtual void CloseForm() = 0;
  // Lets the window system handle what is waiting (the hidden form disappears).
  virtual void LetPendingMessagesRun() = 0;

  // A modal message over the form while it is shown, else over the main window.
  // Icons: kWebIconError and the others of version_verdict.h.
  virtual void Message(const std::string& text, const std::string& title, int icon) = 0;
  // The extra file (a UTF-8 path); empty when the user cancels.
  virtual std::string ChooseSendFile() = 0;

  // The contact data kept between runs.
  virtual std::optional<StoredValue> ReadContactValue(const std::string& name) = 0;
  virtual void WriteContactValues(const std::vector<NamedStoredValue>& values) = 0;

  // The program's name, used when the set-up names no product.
  virtual std::string ApplicationName() = 0;

  // Work that shows a message: at once, or after an update run in progress has ended.
  virtual void WhenIdle(std::function<void()> work) { work(); }

  // What happened, for the main window's log and for tests.
  virtual void ConnectionTested(bool /*reached*/) {}
  virtual void UploadProgressed(uint64_t /*sent*/, uint64_t /*total*/) {}
  virtual void SendFinished(int32_t /*result*/) {}
};

class FeedbackForm {
 public:
  // `view` and `requests` must outlive the form.
  FeedbackForm(FeedbackFormView& view, HttpRequests& requests);
  ~FeedbackForm();
  FeedbackForm(const FeedbackForm&) = delete;
  FeedbackForm& operator=(const FeedbackForm&) = delete;

  // The web service's host, for the connection-error message.
  void SetServiceHost(const std::string& host) { serviceHost_ = host; }
  void SetUp(const FeedbackSetup& setup) { setup_ = setup; }
  const FeedbackSetup& Setup() const { return setup_; }

  // "Send Feedback to Derivod...": the set-up handed over, the error file cut to
  // its tail (or the empty one logged), then the connection test and the form.
  // `log` (the main window's, which may be absent) also gets each send's result.
  void Open(const FeedbackSetup& setup, KivoLog* log);
  // Asks the web service for "/" and shows the form when it answers; otherwise
  // tells the user and leaves the form hidden. A second call while the first test
  // is under way does nothing.
  void OpenAfterConnectionTest();

  // The user's actions.
  void FeedbackTypeChanged();
  void DescriptionChanged();
  void SendFileClicked();
  void SendClicked();
  void CancelClicked();
  // The form is closing (its close box, Cancel, or the end of a send).
  void Closing();

  bool Sending() const { return post_ != 0; }
  int32_t LastSendResult() const { return lastSendResult_; }

 private:
  void FormShow();
  std::string ProductName();
  std::string Subject();
  // Starts the post; kSendFileUnreadable when the extra file could not be read.
  int32_t Send();
  void SaveContact();
  void OnUploadProgress(uint64_t sent, uint64_t total);
  void SendDone(int32_t result, const std::string& errorMessage);
  void LogSendResult(int32_t result);

  FeedbackFormView& view_;
  HttpRequests& requests_;
  KivoLog* log_ = nullptr;
  FeedbackSetup setup_;
  std::string serviceHost_;
  HttpRequests::RequestId test_ = 0;  // the connection test under way
  HttpRequests::RequestId post_ = 0;  // the send under way
  int32_t lastSendResult_ = 0;
  // Gone with the form: answers that arrive later (never inside Abort) touch nothing.
  std::shared_ptr<char> alive_;
};

}  // namespace kivo::web
