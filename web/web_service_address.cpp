/*
 * Picks the web service base URL from the first source that names one (option, environment, stored
 * setting, then the built-in default) and names each source for messages.
 */
#include "web/web_service_address.h"

#include <cstdlib>

namespace kivo::web {

ResolvedWebService ResolveWebService(const std::string& optionValue) {
  ResolvedWebService resolved;
  // A non-empty option wins even when it parses as invalid; its error is returned and the later
  // sources are not tried.
  if (!optionValue.empty()) {
    resolved.source = WebServiceSource::kOption;
    resolved.address = ParseWebServiceUrl(optionValue);
    return resolved;
  }
  // An environment variable set to the empty text counts as unset.
  if (const char* env = std::getenv(kWebServiceEnvVar); env != nullptr && *env != '\0') {
    resolved.source = WebServiceSource::kEnvironment;
    resolved.address = ParseWebServiceUrl(env);
    return resolved;
  }
  if (const std::optional<std::string> setting = ReadWebServiceSetting()) {
    resolved.source = WebServiceSource::kSettings;
    resolved.address = ParseWebServiceUrl(*setting);
    return resolved;
  }
  resolved.source = WebServiceSource::kDefault;
  resolved.address = ParseWebServiceUrl(kDefaultWebServiceUrl);
  return resolved;
}

const char* WebServiceSourceName(WebServiceSource source) {
  switch (source) {
    case WebServiceSource::kOption:
      return "option";
    case WebServiceSource::kEnvironment:
      return "environment";
    case WebServiceSource::kSettings:
      return "settings";
    case WebServiceSource::kDefault:
      break;
  }
  // Reached for kDefault and for any value outside the enumeration.
  return "default";
}

}  // namespace kivo::web
