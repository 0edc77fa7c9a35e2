/*
 * Builds the English texts the newer-version check shows. Each function only joins its arguments
 * into fixed wording, with line breaks placed for a message box.
 */
#include "web/version_texts.h"

#include "web/version_answer.h"

namespace kivo::web {

std::string VersionCheckErrorMessage(int32_t error, const std::string& errorMessage) {
  if (error == kVersionCheckConnectError) {
    std::string text =
        "Error connecting to Derivod Group's version check service.\n"
        "This feature requires your computer to be connected \n"
        "to the internet.\n"
        "\n\nPlease make a connection to the internet and try again.";
    // The request's own message is added only when there is one.
    if (!errorMessage.empty()) text += "\n\nError: " + errorMessage;
    return text;
  }
  // Every code other than the connection error gets this text with its number, e.g. "[error
  // -1002]".
  return std::string("Error parsing the version information returned by \n") +
         "Derivod Group's version check service.\n" + "[error " + std::to_string(error) + "]" +
         "\n\nPlease try again or contact Derivod for help.";
}

std::string NewVersionQuestion(const std::string& title, const std::string& address,
                               bool download) {
  // The download question leaves out the address, while the page question names it.
  if (download) {
    return "There is newer version of " + title + " available for download." +
           "\n\nWould you like to download this new version with your web browser now?";
  }
  return "There is information about a newer version of " + title + "\navailable at " + address +
         "\n\nWould you like to visit this page with your web browser now?";
}

std::string BrowserLaunchErrorMessage(const std::string& title, const std::string& address) {
  // Gives the address so that the user can open it by hand.
  return title + " had trouble launching your web browser.\n" + "Please try manually going to:\n" +
         address;
}

std::string LatestVersionMessage(const std::string& title) {
  return "You are using the latest version of " + title + ".";
}

std::string NewerThanWebMessage(const std::string& title) {
  // Shown when the local version is above the web version.
  return "You are running a newer version of " + title +
         "\nthan is available from Derivod Group's web site.";
}

}  // namespace kivo::web
