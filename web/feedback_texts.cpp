/*
 * Builds the feedback form's user-facing texts: the table of feedback types, the contact check run
 * before a send, and the messages for file, connection and send results. CheckFeedbackContact
 * tests the fields in a fixed order and returns only the first problem, together with the field to
 * focus. A default FeedbackProblem, whose focus is kNone, means the form may be sent. Each message
 * builder adds the caller's error text only when it is not empty.
 */
#include "web/feedback_texts.h"

#include <array>

namespace kivo::web {
namespace {

// The position in this table is the index FeedbackTypeFor takes, and the bug report is the only
// entry that ticks the error-file box.
constexpr std::array<FeedbackType, 4> kTypes = {{
    {"General Feedback", "Please describe the feedback below", false},
    {"Feature Suggestion", "Please describe the feature suggestion below", false},
    {"Bug Report", "Please describe the bug or issue below", true},
    {"Other Feedback", "Please describe the other feedback below", false},
}};

// The two titles are shared by several checks, and the hint is appended to both e-mail problems.
constexpr char kMissingInformationTitle[] = "Missing Information";
constexpr char kBadEmailTitle[] = "Bad Email Address";
constexpr char kCompleteAddressHint[] =
    "Please enter a complete email address including\n"
    "the '@' symbol and domain name.";

}  // namespace

FeedbackType FeedbackTypeFor(int index) {
  // The size is cast to int so that a negative index stays negative; for example, both -1 and 4
  // fall through to the fallback below.
  if (index >= 0 && index < static_cast<int>(kTypes.size())) return kTypes[index];
  // The fallback has the general feedback texts but, unlike entry 0, ticks the error files.
  return {"General Feedback", "Please describe the feedback below", true};
}

// The size is printed raw in bytes; for example, 8000000 gives "(this file is 8000000 bytes)".
std::string FileSizeErrorMessage(const std::string& fileName, long long size) {
  return "The file \"" + fileName + "\" is too large to send.\n\n" +
         "The largest file the feedback form can send is 7 megabytes (this file is " +
         std::to_string(size) + " bytes).";
}

FeedbackProblem CheckFeedbackContact(const FeedbackContact& c) {
  if (c.name.empty()) {
    return {FeedbackField::kName, kMissingInformationTitle,
            "Please enter your name in the name field"};
  }
  // This fails only when both e-mail and telephone are empty and a response is wanted; with
  // responseWanted false, a contact that has only a name passes.
  if (c.email.empty() && c.telephone.empty() && c.responseWanted) {
    return {FeedbackField::kTelephone, kMissingInformationTitle,
            "Please enter your phone number or email address so Derivod Group\n"
            "can respond to your feedback."};
  }
  // The representative's address is only checked for an '@', so a space in it passes, unlike in
  // the user's own address.
  if (!c.emailTo.empty() && c.emailTo.find('@') == std::string::npos) {
    return {FeedbackField::kEmailTo, kBadEmailTitle,
            std::string("The email address you entered for your Derivod Group\n") +
                "Representative isn't complete.\n\n" + kCompleteAddressHint};
  }
  // The space test is computed once because it decides both whether the address fails and whether
  // the extra sentence is added.
  const bool hasSpace = c.email.find(' ') != std::string::npos;
  // For example, "abc" fails without the space sentence, while "a b@c" has an '@' but still fails,
  // and gets the space sentence.
  if (!c.email.empty() && (c.email.find('@') == std::string::npos || hasSpace)) {
    std::string text =
        std::string("The email address you entered doesn't seem to be correct.\n\n") +
        kCompleteAddressHint;
    if (hasSpace) text += "\n\nPlease remove any space characters in the email address.";
    return {FeedbackField::kEmail, kBadEmailTitle, text};
  }
  return {};
}

// kNotFound and kInUse return at once with fixed advice and ignore errorMessage; only kOther falls
// through to the generic ending.
std::string FileReadErrorMessage(const std::string& fileName, FileReadFailure failure,
                                 const std::string& errorMessage) {
  std::string text = "Error sending the file \"" + fileName + "\"";
  switch (failure) {
    case FileReadFailure::kNotFound:
      return text + "\nThe file is empty or can't be found on the system." +
             "\n\nPlease check your file name and try again.";
    case FileReadFailure::kInUse:
      return text + "\nThe file is open and in use with another application." +
             "\n\nPlease close the file and try again.";
    case FileReadFailure::kOther:
      break;
  }
  // The ". " closes the opening sentence only on the kOther path; the other cases start their own
  // line instead.
  text += ". \n\nPlease try again.";
  if (!errorMessage.empty()) text += "\n\nError: " + errorMessage;
  return text;
}

std::string InternetAccessErrorMessage(const std::string& host, const std::string& errorMessage) {
  std::string text = std::string("Error connecting to Derivod Group's customer feedback ") +
                     "internet service.\n\n" +
                     "This feature requires your computer to be connected to the internet\n" +
                     "and able to reach Derivod Group's web site (" + host + ")." +
                     "\n\nPlease make a connection to the internet and try again.";
  if (!errorMessage.empty()) text += "\n\nError: " + errorMessage;
  return text;
}

std::string FeedbackSentMessage(const std::string& subject) {
  return "Thank you for submitting your " + subject + ".";
}

std::string FeedbackSendErrorMessage(const std::string& subject, const std::string& errorMessage) {
  std::string text = "There was an error trying to send your " + subject +
                     " to Derivod Group.\n\nPlease try again.";
  if (!errorMessage.empty()) text += "\n\nError: " + errorMessage;
  return text;
}

}  // namespace kivo::web
