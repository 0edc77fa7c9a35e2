#include <QSettings>
#include <QString>

#include "transport/stored_value.h"
#include "web/web_service_address.h"

namespace kivo::web {

std::optional<std::string> ReadWebServiceSetting() {
  QSettings settings(QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
  const QString key = QString::fromLatin1(kWebServiceSettingKey);
  if (!settings.contains(key)) return std::nullopt;
  return settings.value(key).toString().toStdString();
}

}  // namespace kivo::web
