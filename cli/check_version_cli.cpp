/*
 * Runs the version check: it resolves the web service address, works out the version-check path
 * for the chosen target sensor, asks the service for its version and compares it with the locally
 * offered one. Results go to stdout as one JSON line with --json, or as labelled text otherwise. A
 * lookup error is also written to stderr in both modes. The return value tells apart a bad
 * address, a failed lookup, a newer web version and a local version that is not older.
 */
#include "cli/check_version_cli.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/startup.h"
#include "app/updater_state.h"
#include "cli/json_output.h"
#include "web/http_transport.h"
#include "web/version_lookup.h"
#include "web/version_texts.h"
#include "web/web_service_address.h"

namespace kivo::cli {
namespace {

std::string VersionText(int version) {
  char text[32];
  // 312 prints "3.12 (312)"; the two-digit minor keeps 305 as "3.05".
  std::snprintf(text, sizeof text, "%d.%02d (%d)", version / 100, version % 100, version);
  return text;
}

}  // namespace

int RunCheckVersion(const CliOptions& o) {
  // A zero or negative timeout keeps the default; otherwise seconds become milliseconds, truncated
  // by the cast.
  const int timeoutMs = o.timeoutSeconds > 0 ? static_cast<int>(o.timeoutSeconds * 1000)
                                             : web::kDefaultWebTimeoutMs;
  const web::ResolvedWebService service = web::ResolveWebService(o.webUrl);
  // An invalid address is reported with its source and ends the command before any request is
  // made.
  if (!service.address.valid) {
    std::fprintf(stderr, "kivobsl-cli: %s (from the %s)\n", service.address.error.c_str(),
                 web::WebServiceSourceName(service.source));
    return kCheckUsage;
  }

  // The version-check path follows the target as the sensor menu would set it.
  UpdaterState state;
  // The state is prepared with default switches and no data folder; only the target's version and
  // paths are used.
  PrepareStartupState(state, CommandLineSwitches{}, std::string());
  // The startup target's path is taken first and replaced only when choosing the requested target
  // reports a changed path, so a target that keeps the path uses the startup one.
  std::string path = SetTargetSensor(state, kStartupTargetSensor).versionCheckPath;
  const int target = o.targetGiven ? o.target : kStartupTargetSensor;
  if (const TargetSensorChoice choice = SetTargetSensor(state, target); choice.pathChanged) {
    path = choice.versionCheckPath;
  }
  const std::string title = WindowTitleFor(state.targetName);
  const int local = static_cast<int>(state.offeredVersion);

  const std::unique_ptr<web::HttpTransport> transport = web::MakeSystemHttpTransport();
  const web::VersionLookup lookup =
      web::LookUpVersion(*transport, service.address.url, path, timeoutMs);
  // Newer only when the lookup succeeded and the web version is strictly greater.
  const bool newer = lookup.error == 0 && local < lookup.answer.version;

  if (o.json) {
    // result is 0 on success and the lookup's error code otherwise.
    Json json = {{"result", lookup.error == 0 ? 0 : lookup.error},
                 {"url", lookup.url},
                 {"localVersion", local}};
    if (lookup.error == 0) {
      json["webVersion"] = lookup.answer.version;
      json["address"] = lookup.answer.address;
      json["download"] = lookup.answer.download;
      json["newer"] = newer;
    } else {
      json["error"] = web::VersionCheckErrorMessage(lookup.error, lookup.errorMessage);
    }
    std::fputs(JsonLine(json).c_str(), stdout);
  } else {
    std::printf("Asked:         %s\n", lookup.url.c_str());
    std::printf("Local version: %s\n", VersionText(local).c_str());
    if (lookup.error == 0) {
      std::printf("Web version:   %s\n", VersionText(lookup.answer.version).c_str());
      std::printf("Address:       %s\n", lookup.answer.address.c_str());
      if (newer) {
        std::printf("A newer version of %s is available %s.\n", title.c_str(),
                    lookup.answer.download ? "for download" : "(see the address)");
      } else if (local == lookup.answer.version) {
        std::printf("%s\n", web::LatestVersionMessage(title).c_str());
      } else {
        std::printf("%s\n", web::NewerThanWebMessage(title).c_str());
      }
    }
  }
  // On error the text output has shown only the asked URL and the local version; the reason
  // follows on stderr.
  if (lookup.error != 0) {
    std::fprintf(stderr, "%s\n",
                 web::VersionCheckErrorMessage(lookup.error, lookup.errorMessage).c_str());
    return kCheckFailed;
  }
  return newer ? kCheckNewerOnWeb : kCheckUpToDate;
}

}  // namespace kivo::cli
