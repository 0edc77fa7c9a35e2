/*
 * Decides what the version check shows and logs, apart from any window. ShouldCheckVersion filters
 * requests before anything is sent, and JudgeVersionAnswer turns an error code or answer into a
 * VersionVerdict. LogVersionCheck records the verdict's result.
 */
#include "web/version_verdict.h"

#include "transport/kivo_log.h"
#include "web/version_texts.h"

namespace kivo::web {

void LogVersionCheck(KivoLog* log, const std::string& path, int32_t result) {
  if (log == nullptr) return;
  // Negative results are the error codes -1001 and -1002; anything else is a version found.
  if (result < 0) {
    log->Print(kLogError, "KivoBSL frmWeb", "Version check of %s failed (%d)", path.c_str(),
               result);
  } else {
    log->Print(kLogSuccess, "KivoBSL frmWeb", "Version check of %s found version %d", path.c_str(),
               result);
  }
}

bool ShouldCheckVersion(const VersionCheckRequest& request) {
  // Both a path and a nonzero local version are needed.
  return !request.path.empty() && request.localVersion != 0;
}

VersionVerdict JudgeVersionAnswer(const VersionCheckRequest& request, int32_t error,
                                  const std::string& errorMessage, const VersionAnswer& answer) {
  VersionVerdict verdict;
  // An error's code becomes the result. A silent check leaves the verdict at kNothing but still
  // reports the code.
  if (error != 0) {
    verdict.result = error;
    if (!request.silent) {
      verdict.tell = VersionVerdict::Tell::kMessage;
      verdict.text = VersionCheckErrorMessage(error, errorMessage);
      verdict.title = kVersionCheckErrorTitle;
      verdict.icon = kWebIconError;
    }
    return verdict;
  }
  verdict.result = answer.version;
  const int32_t local = request.localVersion;
  // Example: local 107 against web 108 gives the offer; 108 gives the latest-version message and
  // 109 the newer-than-web one. The offer keeps the default information icon.
  if (local < answer.version) {
    // Offered also after the silent check: a newer firmware is worth a question.
    verdict.tell = VersionVerdict::Tell::kOfferAddress;
    verdict.text = NewVersionQuestion(request.title, answer.address, answer.download);
    verdict.title = kNewVersionTitle;
    verdict.address = answer.address;
  } else if (!request.silent) {
    verdict.tell = VersionVerdict::Tell::kMessage;
    verdict.text = local == answer.version ? LatestVersionMessage(request.title)
                                           : NewerThanWebMessage(request.title);
    verdict.title = kVersionFinderTitle;
  }
  return verdict;
}

}  // namespace kivo::web
