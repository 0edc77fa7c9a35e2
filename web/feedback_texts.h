// The feedback form's fixed texts and its checks before a send: the feedback
// types with their subjects and labels, the contact-data checks in their order,
// the extra file's size limit and read errors, and the endings of a send.
#pragma once

#include <cstdint>
#include <string>

namespace kivo::web {

inline constexpr char kFeedbackFormCaption[] = "Send Feedback to Derivod";
// The captions beside and on the form's controls.
inline constexpr char kNameLabel[] = "Name (required)";
inline constexpr char kCompanyLabel[] = "Company Name";
inline constexpr char kEmailLabel[] = "Email Address";
inline constexpr char kTelephoneLabel[] = "Telephone (include area code)";
inline constexpr char kFeedbackTypeLabel[] = "Feedback type";
inline constexpr char kRespondViaLabel[] = "Respond via";
inline constexpr char kEmailToLabel[] =
    "Send the feedback to my Derivod Group Representative's email address:";
inline constexpr char kBrowseButton[] = "Browse...";
inline constexpr char kSendButton[] = "Send";
inline constexpr char kCancelButton[] = "Cancel";
// The script every feedback post goes to, and the words of its only success.
inline constexpr char kFeedbackScriptPath[] = "/php-bin/app_feedback.php";
inline constexpr char kScriptCompleted[] = "Script Completed";

// The error file is cut to about this many bytes before it is attached.
inline constexpr long kErrorFileTailBytes = 32768;
inline constexpr char kEmptyErrorFileLogLine[] = "Launching web feedback with an empty error file.";

// The description holds at most this many characters.
inline constexpr int kMaxDescriptionChars = 2048;
// Uploads above this size show the progress bar.
inline constexpr long long kProgressBarThresholdBytes = 2097152;

// The largest extra file the form sends: 7 MiB. The label, the check and the
// refusal all use this one figure.
inline constexpr long long kMaxSendFileBytes = 7LL * 1024 * 1024;
inline constexpr char kSendFileLabel[] = "Attach a file (up to 7 MB):";
inline constexpr char kFileSizeErrorTitle[] = "File Size Error";
inline constexpr char kChooseSendFileTitle[] = "Choose a file to send";
std::string FileSizeErrorMessage(const std::string& fileName, long long size);

// --- feedback types ---

struct FeedbackType {
  const char* subject;           // "Bug Report"
  const char* descriptionLabel;  // "Please describe the bug or issue below"
  bool checksErrorFiles;         // ticks the (hidden) error-file box
};
// Types 0 to 3 as the list shows them; any other index is general feedback with
// the error files ticked.
FeedbackType FeedbackTypeFor(int index);

// The response choices; "Email" (index 1) is the form's default.
inline constexpr const char* kRespondViaChoices[] = {
    "No response necessary", "Email", "Telephone (morning is best)", "Telephone (mid day is best)",
    "Telephone (afternoon is best)"};
inline constexpr int kRespondViaDefault = 1;
inline constexpr const char* kFeedbackTypeChoices[] = {"General Feedback", "Feature Suggestion",
                                                       "Bug Report", "Other"};
inline constexpr char kUnknownRespondVia[] = "Unknown RespondVia";

// --- checks before a send ---

struct FeedbackContact {
  std::string name;
  std::string email;
  std::string telephone;
  std::string emailTo;         // the representative's address
  bool responseWanted = true;  // any choice but "No response necessary"
};

enum class FeedbackField { kNone, kName, kTelephone, kEmailTo, kEmail };

struct FeedbackProblem {
  FeedbackField focus = FeedbackField::kNone;  // kNone: the form may be sent
  std::string title;
  std::string text;
};

// The first problem found, in this order: no name; neither e-mail nor telephone
// while a response is wanted; a representative address without "@"; an e-mail
// address without "@" or with a space.
FeedbackProblem CheckFeedbackContact(const FeedbackContact& contact);

// --- the extra file ---

inline constexpr char kErrorReadingFileTitle[] = "Error Reading File";
enum class FileReadFailure { kNotFound, kInUse, kOther };
// `fileName` as the user chose it; `errorMessage` is added for kOther when given.
std::string FileReadErrorMessage(const std::string& fileName, FileReadFailure failure,
                                 const std::string& errorMessage);

// --- the connection test and the endings of a send ---

inline constexpr char kInternetAccessErrorTitle[] = "Internet Access Error";
// `host` is the web service's host; `errorMessage` is added when given.
std::string InternetAccessErrorMessage(const std::string& host, const std::string& errorMessage);

inline constexpr char kFeedbackSentTitle[] = "Feedback Successfully Sent";
std::string FeedbackSentMessage(const std::string& subject);
inline constexpr char kFeedbackSendErrorTitle[] = "Error Sending Feedback";
std::string FeedbackSendErrorMessage(const std::string& subject, const std::string& errorMessage);

// Results of a send.
inline constexpr int32_t kSendSucceeded = 1;
inline constexpr int32_t kSendFileUnreadable = 0;  // already reported; nothing was sent
inline constexpr int32_t kSendFailed = -1000;

}  // namespace kivo::web
