/*
 * Runs the feedback form apart from any toolkit and reaches the screen only through
 * FeedbackFormView. Open trims or logs the error file, then requests "/" from the service; a good
 * answer fills and shows the form. SendClicked checks the contact fields, saves them and calls
 * Send, which gathers the fields and files and starts the post; its answer arrives in SendDone.
 * test_ and post_ hold the ids of the requests under way. Every asynchronous callback captures a
 * weak_ptr to alive_, so an answer that arrives after the form is destroyed touches nothing.
 */
#include "web/feedback_form.h"

#include "transport/kivo_log.h"
#include "transport/platform.h"
#include "web/feedback_post.h"
#include "web/system_description.h"
#include "web/version_verdict.h"

namespace kivo::web {
namespace {

// The first `limit` characters of UTF-8 text (a character is cut whole, never split).
std::string FirstCharacters(const std::string& text, int limit) {
  // Counts only lead bytes. With limit 1, "né" (n, C3, A9) reaches C3 with count already 1 and
  // returns "n".
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // a character's continuation byte
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  // Text with no more than `limit` characters is returned whole.
  return text;
}

std::string StoredText(const std::optional<StoredValue>& value) {
  if (!value) return {};
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  // A stored number is shown as decimal text; an absent value gives an empty field.
  return std::to_string(std::get<uint32_t>(*value));
}

}  // namespace

const char* FeedbackControlName(FeedbackControl control) {
  switch (control) {
    case FeedbackControl::kName:
      return "edName";
    case FeedbackControl::kCompany:
      return "edCompany";
    case FeedbackControl::kEmail:
      return "edEmail";
    case FeedbackControl::kTelephone:
      return "edTelephone";
    case FeedbackControl::kFeedbackType:
      return "cbFeedbackType";
    case FeedbackControl::kRespondVia:
      return "cbRespondVia";
    case FeedbackControl::kDescriptionLabel:
      return "lblDescription";
    case FeedbackControl::kDescription:
      return "reDescription";
    case FeedbackControl::kSendFile:
      return "edSendFile";
    case FeedbackControl::kSendFileButton:
      return "btnSendFile";
    case FeedbackControl::kErrorLog:
      return "chkErrorLog";
    case FeedbackControl::kEmailTo:
      return "edEmailTo";
    case FeedbackControl::kProgress:
      return "pbWeb";
    case FeedbackControl::kSend:
      return "btnSend";
    case FeedbackControl::kCancel:
      return "btnCancel";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

FeedbackForm::FeedbackForm(FeedbackFormView& view, HttpRequests& requests)
    : view_(view), requests_(requests), alive_(std::make_shared<char>()) {}

FeedbackForm::~FeedbackForm() {
  // Both requests are aborted while the form still exists; their callbacks then find alive_ gone.
  if (test_ != 0) requests_.Abort(test_);
  if (post_ != 0) requests_.Abort(post_);
}

std::string FeedbackForm::ProductName() {
  return setup_.productName.empty() ? view_.ApplicationName() : setup_.productName;
}

std::string FeedbackForm::Subject() {
  return FeedbackTypeFor(view_.Choice(FeedbackControl::kFeedbackType)).subject;
}

void FeedbackForm::Open(const FeedbackSetup& setup, KivoLog* log) {
  setup_ = setup;
  log_ = log;
  if (log_ != nullptr) {
    // A non-empty error file is cut to its tail. An empty one gets a success line written to it
    // instead.
    if (log_->FileSize() > 0) {
      log_->KeepTail(kErrorFileTailBytes);
    } else {
      log_->Print(kLogSuccess, ProductName().c_str(), "%s", kEmptyErrorFileLogLine);
    }
  }
  OpenAfterConnectionTest();
}

void FeedbackForm::OpenAfterConnectionTest() {
  // At most one connection test at a time; test_ is cleared in its answer.
  if (test_ != 0) return;
  std::weak_ptr<char> alive = alive_;
  test_ = requests_.Get("/", [this, alive](const HttpAnswer& answer) {
    if (alive.expired()) return;
    // Cleared first so that a later OpenAfterConnectionTest can start a new test.
    test_ = 0;
    if (answer.ok) {
      // A form already open keeps what the user has typed; it is only brought forward.
      if (!view_.FormVisible()) FormShow();
      view_.ShowForm();
    } else if (!answer.aborted) {
      const std::string text = InternetAccessErrorMessage(serviceHost_, answer.error);
      view_.WhenIdle([this, alive, text] {
        if (alive.expired()) return;
        view_.Message(text, kInternetAccessErrorTitle, kWebIconError);
      });
    }
    // Reported for every answer that arrives while the form exists, including an aborted one.
    view_.ConnectionTested(answer.ok);
  });
}

void FeedbackForm::FormShow() {
  view_.SetText(FeedbackControl::kName, StoredText(view_.ReadContactValue("Name")));
  view_.SetText(FeedbackControl::kCompany, StoredText(view_.ReadContactValue("Company")));
  view_.SetText(FeedbackControl::kTelephone, StoredText(view_.ReadContactValue("Phone")));
  view_.SetText(FeedbackControl::kEmail, StoredText(view_.ReadContactValue("Email")));
  // A registered name and company override the values kept from earlier runs.
  if (!setup_.registeredName.empty()) view_.SetText(FeedbackControl::kName, setup_.registeredName);
  if (!setup_.registeredCompany.empty()) {
    view_.SetText(FeedbackControl::kCompany, setup_.registeredCompany);
  }
  view_.SetText(FeedbackControl::kErrorLog, "Include " + ProductName() + " error log files");
  view_.SetText(FeedbackControl::kEmailTo, StoredText(view_.ReadContactValue("EmailTo")));
  view_.SetText(FeedbackControl::kSendFile, "");
  view_.SetText(FeedbackControl::kDescription, "");
  view_.SetChoice(FeedbackControl::kRespondVia, kRespondViaDefault);
  view_.SetChoice(FeedbackControl::kFeedbackType, 0);
  // Called directly so the description label matches row 0 even if SetChoice raises no change
  // event.
  FeedbackTypeChanged();
  view_.SetUploadBar(false, 0, 0);
  // Send stays disabled while a post started during an earlier showing is still under way.
  view_.SetEnabled(FeedbackControl::kSend, post_ == 0);
}

void FeedbackForm::FeedbackTypeChanged() {
  const FeedbackType type = FeedbackTypeFor(view_.Choice(FeedbackControl::kFeedbackType));
  view_.SetText(FeedbackControl::kDescriptionLabel, type.descriptionLabel);
  if (type.checksErrorFiles) view_.SetChecked(FeedbackControl::kErrorLog, true);
}

void FeedbackForm::DescriptionChanged() {
  const std::string text = view_.Text(FeedbackControl::kDescription);
  const std::string kept = FirstCharacters(text, kMaxDescriptionChars);
  // Byte sizes differ only when characters were cut, so text within the limit is not written back.
  if (kept.size() != text.size()) view_.SetText(FeedbackControl::kDescription, kept);
}

void FeedbackForm::SendFileClicked() {
  const std::string path = view_.ChooseSendFile();
  if (path.empty()) return;
  FileFacts facts;
  // The size is checked only when the facts could be read. Otherwise the path is accepted, and
  // ReadAttachment checks the size again at send time.
  if (ReadFileFacts(path, &facts) == 0 && facts.size > kMaxSendFileBytes) {
    view_.Message(FileSizeErrorMessage(FileNameOf(path), facts.size), kFileSizeErrorTitle,
                  kWebIconWarning);
    return;
  }
  view_.SetText(FeedbackControl::kSendFile, path);
}

void FeedbackForm::SendClicked() {
  // A second click during a post is ignored.
  if (post_ != 0) return;
  FeedbackContact contact;
  contact.name = view_.Text(FeedbackControl::kName);
  contact.email = view_.Text(FeedbackControl::kEmail);
  contact.telephone = view_.Text(FeedbackControl::kTelephone);
  contact.emailTo = view_.Text(FeedbackControl::kEmailTo);
  contact.responseWanted = view_.Choice(FeedbackControl::kRespondVia) != 0;
  const FeedbackProblem problem = CheckFeedbackContact(contact);
  // A focus of kNone means every check passed.
  if (problem.focus != FeedbackField::kNone) {
    view_.Message(problem.text, problem.title, kWebIconWarning);
    switch (problem.focus) {
      case FeedbackField::kName:
        view_.Focus(FeedbackControl::kName);
        break;
      case FeedbackField::kTelephone:
        view_.Focus(FeedbackControl::kTelephone);
        break;
      case FeedbackField::kEmailTo:
        view_.Focus(FeedbackControl::kEmailTo);
        break;
      case FeedbackField::kEmail:
      // kNone shares the email branch only so the switch covers every enumerator; the check above
      // has already returned for it.
      case FeedbackField::kNone:
        view_.Focus(FeedbackControl::kEmail);
        break;
    }
    return;
  }
  // The contact data is kept even if the send then fails.
  SaveContact();
  // Send returns kSendSucceeded once the post has started; only an unreadable extra file is
  // reported here, and every other outcome comes through SendDone.
  if (Send() == kSendFileUnreadable) {
    lastSendResult_ = kSendFileUnreadable;
    LogSendResult(kSendFileUnreadable);
    view_.SendFinished(kSendFileUnreadable);
  }
}

void FeedbackForm::CancelClicked() {
  view_.CloseForm();
}

void FeedbackForm::SaveContact() {
  view_.WriteContactValues({
      {"Name", view_.Text(FeedbackControl::kName)},
      {"Company", view_.Text(FeedbackControl::kCompany)},
      {"Phone", view_.Text(FeedbackControl::kTelephone)},
      {"Email", view_.Text(FeedbackControl::kEmail)},
      {"EmailTo", view_.Text(FeedbackControl::kEmailTo)},
  });
}

int32_t FeedbackForm::Send() {
  const std::string emailTo = view_.Text(FeedbackControl::kEmailTo);
  const int respondVia = view_.Choice(FeedbackControl::kRespondVia);
  FeedbackFields fields;
  // An empty representative field falls back to the setup's default recipient.
  fields.emailTo = emailTo.empty() ? setup_.defaultRecipient : emailTo;
  fields.emailSubject = ProductName() + ' ' + Subject();
  fields.name = view_.Text(FeedbackControl::kName);
  fields.company = view_.Text(FeedbackControl::kCompany);
  fields.email = view_.Text(FeedbackControl::kEmail);
  fields.telephone = view_.Text(FeedbackControl::kTelephone);
  // A row of -1 or one past the list gives kUnknownRespondVia.
  fields.respondVia =
      respondVia < 0 || respondVia >= static_cast<int>(std::size(kRespondViaChoices))
          ? kUnknownRespondVia
          : kRespondViaChoices[respondVia];
  fields.registeredName = setup_.registeredName;
  fields.registeredCompany = setup_.registeredCompany;
  fields.softwareVersion = ProductName() + " version " + setup_.versionText;
  fields.installationPath = ProgramPath();
  fields.computerInformation = SystemDescription();
  fields.feedback = view_.Text(FeedbackControl::kDescription);

  std::vector<Attachment> attachments;
  for (const std::string& file : setup_.files) {
    if (file.empty()) continue;
    // The updater's own files go along when they can be read; no one is told otherwise.
    AttachmentRead read = ReadAttachment(file);
    if (read.ok) attachments.push_back(std::move(read.attachment));
  }
  const std::string extra = view_.Text(FeedbackControl::kSendFile);
  if (!extra.empty()) {
    AttachmentRead read = ReadAttachment(extra);
    if (!read.ok) {
      view_.Message(FileReadErrorMessage(FileNameOf(extra), read.failure, read.errorMessage),
                    kErrorReadingFileTitle, kWebIconError);
      // Returns before Send is disabled and before any request is made, so the form stays ready
      // for another try.
      return kSendFileUnreadable;
    }
    attachments.push_back(std::move(read.attachment));
  }

  view_.SetEnabled(FeedbackControl::kSend, false);
  std::weak_ptr<char> alive = alive_;
  post_ = requests_.Post(
      kFeedbackScriptPath, BuildFeedbackPost(fields, attachments),
      [this, alive](uint64_t sent, uint64_t total) {
        if (!alive.expired()) OnUploadProgress(sent, total);
      },
      [this, alive](const HttpAnswer& answer) {
        if (alive.expired()) return;
        // Success needs both an ok answer and kScriptCompleted in the body; an ok answer without
        // it fails with a substitute message.
        const bool completed = answer.ok && answer.body.find(kScriptCompleted) != std::string::npos;
        std::string error = answer.error;
        if (answer.ok && !completed) error = "The feedback service did not confirm the feedback.";
        SendDone(completed ? kSendSucceeded : kSendFailed, error);
      });
  return kSendSucceeded;
}

void FeedbackForm::OnUploadProgress(uint64_t sent, uint64_t total) {
  // The bar appears only when the total exceeds kProgressBarThresholdBytes, and it is hidden again
  // once everything has been sent.
  view_.SetUploadBar(total > kProgressBarThresholdBytes, total, sent);
  view_.UploadProgressed(sent, total);
  if (sent >= total) view_.SetUploadBar(false, total, sent);
}

void FeedbackForm::SendDone(int32_t result, const std::string& errorMessage) {
  // Cleared first so Sending() is false and the Send button is enabled before the view hears of
  // the result.
  post_ = 0;
  view_.SetUploadBar(false, 0, 0);
  view_.SetEnabled(FeedbackControl::kSend, true);
  lastSendResult_ = result;
  const std::string subject = Subject();
  std::weak_ptr<char> alive = alive_;
  if (result == kSendSucceeded) {
    // On success the form is hidden and pending window messages run before the modal message, so
    // the form is gone when the message shows; it is closed afterwards.
    view_.WhenIdle([this, alive, subject] {
      if (alive.expired()) return;
      view_.HideForm();
      view_.LetPendingMessagesRun();
      view_.Message(FeedbackSentMessage(subject), kFeedbackSentTitle, kWebIconInformation);
      view_.CloseForm();
    });
  } else if (view_.FormVisible()) {
    const std::string text = FeedbackSendErrorMessage(subject, errorMessage);
    view_.WhenIdle([this, alive, text] {
      if (alive.expired()) return;
      if (view_.FormVisible()) view_.Message(text, kFeedbackSendErrorTitle, kWebIconError);
    });
  }
  // Every outcome is logged and reported to the view, shown or not.
  LogSendResult(result);
  view_.SendFinished(result);
}

void FeedbackForm::LogSendResult(int32_t result) {
  if (log_ == nullptr) return;
  log_->Print(result == kSendSucceeded ? kLogSuccess : kLogError, "KivoBSL frmWeb",
              "Feedback send ended with result %d", result);
}

void FeedbackForm::Closing() {
  // Closing mid-send drops the connection; the send then ends quietly.
  if (post_ != 0) requests_.Abort(post_);
}

}  // namespace kivo::web
