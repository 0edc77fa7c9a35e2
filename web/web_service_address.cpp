#include "web/web_service_address.h"

#include <QSettings>
#include <QString>
#include <QUrl>
#include <cstdlib>

namespace kivo::web {
namespace {

// The settings live where the window keeps its own values.
constexpr char kSettingsOrganization[] = "Vazavad Devices, Inc";
constexpr char kSettingsApplication[] = "KivoBSL";

WebServiceAddress Refused(const std::string& text, const std::string& why) {
  WebServiceAddress address;
  address.error = "\"" + text + "\" is not a web service address: " + why;
  return address;
}

}  // namespace

WebServiceAddress ParseWebServiceUrl(const std::string& text) {
  QString written = QString::fromStdString(text).trimmed();
  if (written.isEmpty()) return Refused(text, "it is empty");
  if (!written.contains(QStringLiteral("://"))) written.prepend(QStringLiteral("https://"));

  const QUrl url(written, QUrl::StrictMode);
  if (!url.isValid()) return Refused(text, url.errorString().toStdString());
  const QString scheme = url.scheme().toLower();
  if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) {
    return Refused(text, "the scheme must be https or http");
  }
  if (url.host().isEmpty()) return Refused(text, "it names no host");
  if (!url.userInfo().isEmpty()) return Refused(text, "it must not hold a user name");
  if (!url.path().isEmpty() && url.path() != QStringLiteral("/")) {
    return Refused(text, "it must not hold a path");
  }
  if (url.hasQuery() || url.hasFragment()) return Refused(text, "it must not hold a query");

  QUrl base;
  base.setScheme(scheme);
  base.setHost(url.host());
  base.setPort(url.port());
  WebServiceAddress address;
  address.valid = true;
  address.url = base.toString(QUrl::FullyEncoded).toStdString();
  address.host = url.host().toStdString();
  return address;
}

ResolvedWebService ResolveWebService(const std::string& optionValue) {
  ResolvedWebService resolved;
  if (!optionValue.empty()) {
    resolved.source = WebServiceSource::kOption;
    resolved.address = ParseWebServiceUrl(optionValue);
    return resolved;
  }
  if (const char* env = std::getenv(kWebServiceEnvVar); env != nullptr && *env != '\0') {
    resolved.source = WebServiceSource::kEnvironment;
    resolved.address = ParseWebServiceUrl(env);
    return resolved;
  }
  QSettings settings(QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
  const QString key = QString::fromLatin1(kWebServiceSettingKey);
  if (settings.contains(key)) {
    resolved.source = WebServiceSource::kSettings;
    resolved.address = ParseWebServiceUrl(settings.value(key).toString().toStdString());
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
  return "default";
}

}  // namespace kivo::web
