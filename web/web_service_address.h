// Where the maker's web service lives: a base URL (scheme, host, optional port)
// that the newer-version check and the feedback form send their requests to.
// The program's settings hold it, the environment and kivobsl-cli's option
// override it, and HTTPS is the default scheme.
#pragma once

#include <optional>
#include <string>

namespace kivo::web {

// The maker's site, used when nothing else names one.
inline constexpr char kDefaultWebServiceUrl[] = "https://www.derivod.example";
// The environment variable that overrides the setting.
inline constexpr char kWebServiceEnvVar[] = "KIVOBSL_WEB_URL";
// The value in the program's settings ("Vazavad Devices, Inc" / "KivoBSL").
inline constexpr char kWebServiceSettingKey[] = "WebServiceUrl";
// Where feedback goes when the form names no representative.
inline constexpr char kDefaultFeedbackRecipient[] = "support@derivod.example";

struct WebServiceAddress {
  bool valid = false;
  std::string url;    // "https://host[:port]", without a trailing slash
  std::string host;   // the host alone, for messages
  std::string error;  // why the text was refused
};

// Checks a base URL. A text without a scheme gets "https://"; only "http" and
// "https" are accepted; a host is required; a path other than "/", a query, a
// fragment or user information are refused.
WebServiceAddress ParseWebServiceUrl(const std::string& text);

// Where the base URL came from.
enum class WebServiceSource { kOption, kEnvironment, kSettings, kDefault };

struct ResolvedWebService {
  WebServiceAddress address;
  WebServiceSource source = WebServiceSource::kDefault;
};

// The first of: `optionValue` when not empty, $KIVOBSL_WEB_URL when not empty, the
// "WebServiceUrl" setting when present, the default. The address is checked; an
// invalid one is returned as such (with its error), never replaced silently.
ResolvedWebService ResolveWebService(const std::string& optionValue = std::string());

const char* WebServiceSourceName(WebServiceSource source);

// The "WebServiceUrl" value where the window keeps its own (QSettings on Linux,
// HKEY_CURRENT_USER\Software\Vazavad Devices, Inc\KivoBSL on Windows); nothing
// when it is absent.
std::optional<std::string> ReadWebServiceSetting();

}  // namespace kivo::web
