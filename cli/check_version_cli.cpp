#include "cli/check_version_cli.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "app/updater_state.h"
#include "cli/json_text.h"
#include "web/version_lookup.h"
#include "web/version_texts.h"
#include "web/web_client.h"
#include "web/web_service_address.h"

namespace kivo::cli {
namespace {

struct CheckVersionOptions {
  int target = kStartupTargetSensor;
  bool json = false;
  std::string webUrl;
  int timeoutMs = web::kDefaultWebTimeoutMs;
};

bool Parse(const std::vector<std::string>& args, CheckVersionOptions* o, std::string* error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    std::string text;
    if (a == "--json") {
      o->json = true;
    } else if (a == "--target") {
      if (!value(&text)) return false;
      char* end = nullptr;
      const long code = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || code < 1 || code > 264) {
        *error = "--target needs a sensor type code such as 92 or 261, not \"" + text + "\"";
        return false;
      }
      o->target = static_cast<int>(code);
    } else if (a == "--web-url") {
      if (!value(&o->webUrl)) return false;
    } else if (a == "--timeout") {
      if (!value(&text)) return false;
      char* end = nullptr;
      const double seconds = std::strtod(text.c_str(), &end);
      if (*end != '\0' || !(seconds > 0) || seconds > 3600) {
        *error = "--timeout needs a number of seconds, not \"" + text + "\"";
        return false;
      }
      o->timeoutMs = static_cast<int>(seconds * 1000);
    } else {
      *error = "unknown option \"" + a + "\" for check-version";
      return false;
    }
  }
  return true;
}

std::string VersionText(int version) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d (%d)", version / 100, version % 100, version);
  return text;
}

}  // namespace

const char* CheckVersionUsage() {
  return "  kivobsl-cli check-version [--target CODE] [--web-url URL] [--timeout SECONDS] "
         "[--json]\n"
         "check-version exit status: 0 up to date, 1 no answer or one not understood, 2 bad\n"
         "usage, 3 a newer version is on the web. URL (https://host[:port]) overrides\n"
         "$KIVOBSL_WEB_URL and the WebServiceUrl setting.\n";
}

int RunCheckVersion(const std::vector<std::string>& args) {
  CheckVersionOptions o;
  std::string error;
  if (!Parse(args, &o, &error)) {
    std::fprintf(stderr, "kivobsl-cli: %s\nusage:\n%s", error.c_str(), CheckVersionUsage());
    return kCheckUsage;
  }
  const web::ResolvedWebService service = web::ResolveWebService(o.webUrl);
  if (!service.address.valid) {
    std::fprintf(stderr, "kivobsl-cli: %s (from the %s)\n", service.address.error.c_str(),
                 web::WebServiceSourceName(service.source));
    return kCheckUsage;
  }

  // The version-check path follows the target as the sensor menu would set it.
  UpdaterState state;
  PrepareStartupState(state, CommandLineSwitches{}, std::string());
  std::string path = SetTargetSensor(state, kStartupTargetSensor).versionCheckPath;
  if (const TargetSensorChoice choice = SetTargetSensor(state, o.target); choice.pathChanged) {
    path = choice.versionCheckPath;
  }
  const std::string title = WindowTitleFor(state.targetName);
  const int local = static_cast<int>(state.offeredVersion);

  const web::VersionLookup lookup = web::LookUpVersion(service.address.url, path, o.timeoutMs);
  const bool newer = lookup.error == 0 && local < lookup.answer.version;

  if (o.json) {
    std::string json = "{\"result\": " + std::to_string(lookup.error == 0 ? 0 : lookup.error) +
                       ", \"url\": " + JsonString(lookup.url) +
                       ", \"localVersion\": " + std::to_string(local);
    if (lookup.error == 0) {
      json += ", \"webVersion\": " + std::to_string(lookup.answer.version) +
              ", \"address\": " + JsonString(lookup.answer.address) +
              ", \"download\": " + (lookup.answer.download ? "true" : "false") +
              ", \"newer\": " + (newer ? "true" : "false");
    } else {
      json += ", \"error\": " +
              JsonString(web::VersionCheckErrorMessage(lookup.error, lookup.errorMessage));
    }
    std::printf("%s}\n", json.c_str());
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
  if (lookup.error != 0) {
    std::fprintf(stderr, "%s\n",
                 web::VersionCheckErrorMessage(lookup.error, lookup.errorMessage).c_str());
    return kCheckFailed;
  }
  return newer ? kCheckNewerOnWeb : kCheckUpToDate;
}

}  // namespace kivo::cli
