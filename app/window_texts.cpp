/*
 * Builds the main window's message texts from fixed pieces, the window title and the target's
 * name, as plain strings with no side effects. Loader result codes select the file-open message
 * and the extra line that says what was wrong, with negative codes other than the loader's own
 * read as negated errno values. The other functions assemble the quit warning, the help and About
 * texts, choose a beep for a report kind and join names into a sentence list.
 */
#include "app/window_texts.h"

#include <cerrno>
#include <system_error>

#include "loader/kivo_bsl_host.h"

namespace kivo {

std::string OpenFileErrorMessage(int result, const std::string& fileName,
                                 const std::string& windowTitle) {
  // Only the not-TI-Text and out-of-memory codes have their own wording; every other code falls to
  // the last case, which appends the code itself.
  switch (result) {
    case kBSLNotTIText:
      return "The file \"" + fileName + "\" is not a valid firmware file.\n" +
             "Please choose a new firmware file to open.";
    case kBSLOutOfMemory:
      return "The " + windowTitle + " ran out of memory opening \"" + fileName + "\".\n" +
             "Please restart this application and try again.";
    default:
      return "The " + windowTitle + " could not opening \"" + fileName + "\".\n" +
             "Please try again.\nError " + std::to_string(result);
  }
}

std::string OpenFileProblem(int result, const std::string& loadProblem) {
  // For a file that is not TI-Text, the reader's own finding is the line to add, and an empty
  // finding adds nothing.
  if (result == kBSLNotTIText) return loadProblem.empty() ? "" : "\nWhat is wrong: " + loadProblem;
  // Non-negative results and out of memory have no reason to add; any other negative result is
  // read as a negated errno.
  if (result >= 0 || result == kBSLOutOfMemory) return "";
  switch (-result) {
    case ENOENT:
      return "\nWhat is wrong: there is no such file.";
    case EISDIR:
      return "\nWhat is wrong: it is a folder, not a firmware file.";
    case EACCES:
      return "\nWhat is wrong: you are not allowed to read it.";
    default:
      // An errno with no text of its own takes the standard library's message, so a result of
      // -EPERM shows the system's wording for EPERM.
      return "\nWhat is wrong: " + std::generic_category().message(-result) + ".";
  }
}

std::string DumpErrorMessage(int result) {
  return "Error saving firmware image: " + std::to_string(result);
}

std::string QuitGuardMessage(const std::string& windowTitle, const std::string& targetName) {
  return "The " + windowTitle + " is updating your " + targetName +
         "!\nThis process should NOT be interrupted.\n\n" + "Your " + targetName +
         " may be unusable or have missing settings\n" +
         "until you complete the firmware update process.\n\n" +
         "Click OK to continue updating your" + " " + targetName + ".\n";
}

std::string HelpText(const std::string& windowTitle, const std::string& targetName) {
  const std::string& t = targetName;
  return "The " + windowTitle + " replaces the firmware that operates your " + t + ".\n" +
         "Following the simple steps will help ensure a successful update.\n\n" +
         "Before beginning these steps, please make sure your instrument is powered on.\n\n" +
         "Step 1. Connect your Pravik and " + t + " to an available serial communication port" +
         "\non your computer.\n\n" +
         "Step 2. Select the correct port from the Comm Port control.\n\n" +
         "Step 3. Click the \"Start\" button. The updater shows progress in the Status area.\n\n" +
         "WARNING: Do not disconnect your " + t + " from the computer while the updater is " +
         "running.\n" + "An incomplete firmware update could leave your " + t + " unusable.\n\n" +
         "WARNING: Do not quit the " + t + " Firmware Updater while the updater is running.\n" +
         "An incomplete firmware update could leave your " + t + " unusable.\n\n" +
         "Step 4. Once the update is complete, you can disconnect your " + t +
         " from the computer.\n" + "Please verify your " + t + " configuration is correct. " +
         "Enjoy using the updated firmware version.\n\n" + "If you have trouble with this " + t +
         " Firmware Updater, Please contact Derivod or\n" +
         "an authorized Derivod Group Distributor for help:\n\n" +
         // Contact block: where to turn, one way per line.
         "KivoBSL Firmware Updater support, Derivod Group\n"
         "Post: through your Derivod Group distributor\n"
         "Telephone: through your Derivod Group distributor\n"
         "E-mail: Help menu, \"Send Feedback to Derivod...\"\n"
         "Web: the Derivod Group web site\n";
}

std::string AboutText(const std::string& fileVersion) {
#ifdef _WIN32
  const std::string system = "Windows";
#else
  const std::string system = "Linux";
#endif
  return "Firmware Updater for " + system + "\n\n" + "KivoBSL Engine version " +
         (fileVersion.empty() ? std::string("Unknown") : fileVersion) +
         "\nCommunication Protocol version " + "1.8.4" + "\n\n" +
         "KivoBSL updates the firmware of SDI-12 digital sensors.";
}

std::string AboutTitle(const std::string& targetName) {
  return "About " + targetName + " Firmware Updater";
}

uint32_t ReportBeepSound(int kind) {
  // Kinds 1 to 3 each have a sound of their own; every other kind, zero and negatives included,
  // gets 0x30.
  switch (kind) {
    case 1:
      return 0x10;
    case 2:
      return 0x40;
    case 3:
      return 0x20;
    default:
      return 0x30;
  }
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A separator goes before every name but the first: " and " before the last and ", "
    // otherwise. For {"a", "b", "c"}, i = 1 adds ", " and i = 2 adds " and ", giving "a, b and c";
    // an empty list gives an empty string.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace kivo
