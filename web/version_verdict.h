// What the newer-version check tells the user once its answer is in, the same for
// every window: nothing, a message, or the question whether to open the address of
// a newer version. From the menu every outcome is told; the start-up check is
// silent except for the offer of a newer version.
#pragma once

#include <cstdint>
#include <string>

#include "web/version_answer.h"

namespace kivo {
class KivoLog;
}

namespace kivo::web {

struct VersionCheckRequest {
  int32_t localVersion = 0;  // version times 100; 0 ends the check at once
  std::string path;          // "/versionfinder/...-Firmware.txt"; empty ends the check at once
  bool silent = false;       // the start-up check
  std::string title;         // the product title for the messages
};

// Whether a check is worth a request at all (a path and a local version).
bool ShouldCheckVersion(const VersionCheckRequest& request);

// Icons of the web services' messages: 1 error, 2 information, 3 question,
// anything else warning.
inline constexpr int kWebIconError = 1;
inline constexpr int kWebIconInformation = 2;
inline constexpr int kWebIconQuestion = 3;
inline constexpr int kWebIconWarning = 0;

struct VersionVerdict {
  enum class Tell { kNothing, kMessage, kOfferAddress };
  Tell tell = Tell::kNothing;
  std::string text;
  std::string title;
  int icon = kWebIconInformation;
  std::string address;  // kOfferAddress: opened in the browser when the user says Yes
  // The check's result: the web version (0 or more), or -1001 or -1002.
  int32_t result = 0;
};

// `error` is 0, kVersionCheckConnectError (with the request's `errorMessage`) or
// kVersionCheckParseError; `answer` counts when `error` is 0.
// The check's outcome in the error file: "Version check of PATH failed (RESULT)" or
// "... found version RESULT", tag "KivoBSL frmWeb". Nothing without a log.
void LogVersionCheck(KivoLog* log, const std::string& path, int32_t result);

VersionVerdict JudgeVersionAnswer(const VersionCheckRequest& request, int32_t error,
                                  const std::string& errorMessage, const VersionAnswer& answer);

}  // namespace kivo::web
