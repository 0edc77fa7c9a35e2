/*
 * Reads the stored base URL through the Qt settings store with the program's organization and
 * application names; an absent key gives nothing.
 */
#include "transport/stored_value.h"
#include "web/qt_settings_values.h"
#include "web/web_service_address.h"

namespace kivo::web {

std::optional<std::string> ReadWebServiceSetting() {
  const std::optional<StoredValue> value =
      QtSettingsValues(kSettingsOrganization, kSettingsApplication).Read(kWebServiceSettingKey);
  if (!value) return std::nullopt;
  return std::get<std::string>(*value);
}

}  // namespace kivo::web
