/*
 * Reads the stored base URL from the registry values under the program's organization and
 * application names; an absent key gives nothing.
 */
#include "transport/registry_values_win32.h"
#include "web/web_service_address.h"

namespace kivo::web {

std::optional<std::string> ReadWebServiceSetting() {
  const std::optional<StoredValue> value =
      RegistryValues(kSettingsOrganization, kSettingsApplication).Read(kWebServiceSettingKey);
  if (!value) return std::nullopt;
  // A value of any other stored type is treated as absent.
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return std::nullopt;
}

}  // namespace kivo::web
