/*
 * Reads and writes named values in the per-user QSettings store of the organization and
 * application given at construction; each call opens the store afresh, so nothing is held between
 * calls.
 */
#include "web/qt_settings_values.h"

#include <QSettings>
#include <QString>

namespace kivo {

std::optional<StoredValue> QtSettingsValues::Read(const std::string& name) const {
  const QSettings settings(QString::fromStdString(organization_),
                           QString::fromStdString(application_));
  const QString key = QString::fromStdString(name);
  // An absent key gives nothing; a stored number comes back as its text.
  if (!settings.contains(key)) return std::nullopt;
  return settings.value(key).toString().toStdString();
}

bool QtSettingsValues::Write(const std::vector<NamedStoredValue>& values) const {
  QSettings settings(QString::fromStdString(organization_), QString::fromStdString(application_));
  for (const auto& [name, value] : values) {
    if (const auto* number = std::get_if<uint32_t>(&value)) {
      settings.setValue(QString::fromStdString(name), *number);
    } else {
      settings.setValue(QString::fromStdString(name),
                        QString::fromStdString(std::get<std::string>(value)));
    }
  }
  // Flushes the writes at once, so that the status check below can report a failed write.
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace kivo
