/*
 * Keeps named settings under HKEY_CURRENT_USER\Software\<organization>\<application>, storing
 * numbers as REG_DWORD and text as REG_SZ. Each call opens the key and closes it again, so no
 * handle is held between calls. `Read` finds nothing both when the key is missing and when the
 * value is missing or of another type. `Write` creates the key when needed, and `Remove` deletes
 * it with everything beneath it.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "transport/registry_values_win32.h"
#include "transport/utf16_win32.h"

namespace kivo {

RegistryValues::RegistryValues(const std::string& organization, const std::string& application)
    : subKey_(L"Software\\" + Utf16(organization) + L"\\" + Utf16(application)) {}

std::optional<StoredValue> RegistryValues::Read(const std::string& name) const {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const std::wstring valueName = Utf16(name);
  std::optional<StoredValue> found;
  DWORD type = 0;
  DWORD bytes = 0;
  // This first query passes no buffer, so it only learns the value's type and size in bytes.
  if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
    // A DWORD of any other size, or a value of any other type, is not returned.
    if (type == REG_DWORD && bytes == sizeof(DWORD)) {
      DWORD number = 0;
      if (RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(&number), &bytes) == ERROR_SUCCESS) {
        found = static_cast<uint32_t>(number);
      }
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // One spare character holds a zero even when the stored text has none. Example: 10 bytes
      // give 5 characters plus 1, so 6 in all.
      std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
      bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
      if (RegQueryValueExW(key, valueName.c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(text.data()), &bytes) == ERROR_SUCCESS) {
        // The stored text need not end in a zero; it ends at the first one.
        text.resize(wcsnlen(text.c_str(), text.size()));
        found = Utf8(text);
      }
    }
  }
  RegCloseKey(key);
  return found;
}

bool RegistryValues::Write(const std::vector<NamedStoredValue>& values) const {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  bool written = true;
  // The loop carries on after a failure, so the other values are still written; the result is
  // false if any write failed.
  for (const auto& [name, value] : values) {
    const std::wstring valueName = Utf16(name);
    LONG result = ERROR_SUCCESS;
    if (const auto* number = std::get_if<uint32_t>(&value)) {
      const DWORD dword = *number;
      result = RegSetValueExW(key, valueName.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&dword), sizeof(dword));
    } else {
      const std::wstring text = Utf16(std::get<std::string>(value));
      result = RegSetValueExW(key, valueName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    written = written && result == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return written;
}

void RegistryValues::Remove() const {
  // No result is reported; a key that is already absent leaves nothing to do.
  RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
}

}  // namespace kivo
