// The rules for a web service address: scheme, host and port, nothing else.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "web/web_service_address.h"

namespace kivo::web {
namespace {

// Builds an invalid address whose error quotes the caller's untrimmed text, so the message shows
// exactly what was given.
WebServiceAddress Refused(const std::string& text, const std::string& why) {
  WebServiceAddress address;
  address.error = "\"" + text + "\" is not a web service address: " + why;
  return address;
}

// Lowers one byte at a time; the unsigned char parameter keeps bytes above 0x7F from reaching
// tolower as negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Strips spaces, tabs and line ends from both ends; text that is all blanks becomes empty.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Any byte from 0x80 up passes, so non-ASCII (UTF-8) host names go through without further checks.
bool IsHostChar(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c >= 0x80;
}

}  // namespace

WebServiceAddress ParseWebServiceUrl(const std::string& text) {
  std::string written = Trimmed(text);
  if (written.empty()) return Refused(text, "it is empty");
  if (written.find("://") == std::string::npos) written = "https://" + written;

  const std::size_t schemeEnd = written.find("://");
  const std::string scheme = Lower(written.substr(0, schemeEnd));
  if (scheme != "https" && scheme != "http") {
    return Refused(text, "the scheme must be https or http");
  }
  std::string rest = written.substr(schemeEnd + 3);
  // The authority ends at the first '/', '?' or '#'; everything from there on is the tail checked
  // further down.
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  const std::string authority = rest.substr(0, authorityEnd);
  const std::string tail = authorityEnd == std::string::npos ? "" : rest.substr(authorityEnd);
  if (authority.find('@') != std::string::npos) {
    return Refused(text, "it must not hold a user name");
  }

  std::string host;
  std::string port;
  // Bracketed IPv6 form: "[::1]:8080" gives host "::1" and port "8080"; inside the brackets only
  // hex digits, ':' and '.' are allowed.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return Refused(text, "its IPv6 host is not closed by ']'");
    host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return Refused(text, "it names an invalid host");
    if (!after.empty()) port = after.substr(1);
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos) {
      return Refused(text, "it names an invalid host");
    }
    host = Lower(host);
  } else {
    // The last colon separates the port; with no colon, substr(0, npos) keeps the whole authority
    // as the host.
    const std::size_t colon = authority.rfind(':');
    host = Lower(authority.substr(0, colon));
    if (colon != std::string::npos) port = authority.substr(colon + 1);
    if (!std::all_of(host.begin(), host.end(), [](unsigned char c) { return IsHostChar(c); })) {
      return Refused(text, "it names an invalid host");
    }
  }
  if (host.empty()) return Refused(text, "it names no host");
  if (!port.empty()) {
    // The five-digit limit keeps atoi within range before the 65535 check. A trailing ':' with no
    // digits leaves the port empty, and the address is accepted without one.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::atoi(port.c_str()) > 65535) {
      return Refused(text, "its port is not a number from 0 to 65535");
    }
  }
  // Only a bare "/" may follow the authority; "/?x" is reported as a query and "/api" as a path.
  if (!tail.empty() && tail != "/") {
    if (tail.front() == '?' || tail.front() == '#' ||
        tail.find_first_of("?#") != std::string::npos) {
      return Refused(text, "it must not hold a query");
    }
    return Refused(text, "it must not hold a path");
  }

  WebServiceAddress address;
  address.valid = true;
  // A ':' can remain in the host only from the bracketed form, since IsHostChar refuses it, so the
  // brackets are put back in the URL.
  const bool ipv6 = host.find(':') != std::string::npos;
  address.url =
      scheme + "://" + (ipv6 ? "[" + host + "]" : host) + (port.empty() ? "" : ":" + port);
  address.host = host;
  return address;
}

}  // namespace kivo::web
