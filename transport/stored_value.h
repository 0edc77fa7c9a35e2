// A value the programs keep between runs (QSettings on Linux, the registry on
// Windows): a 32-bit number (a registry DWORD) or a text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kivo {

// Where the programs keep their values: the QSettings organization and application,
// the registry key HKEY_CURRENT_USER\Software\<organization>\<application>.
inline constexpr char kSettingsOrganization[] = "Vazavad Devices, Inc";
inline constexpr char kSettingsApplication[] = "KivoBSL";

using StoredValue = std::variant<uint32_t, std::string>;
using NamedStoredValue = std::pair<std::string, StoredValue>;

}  // namespace kivo
