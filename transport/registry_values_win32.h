// Values kept between runs under HKEY_CURRENT_USER\Software\<organization>\<application>:
// numbers as REG_DWORD, texts as REG_SZ.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transport/stored_value.h"

namespace kivo {

class RegistryValues {
 public:
  RegistryValues(const std::string& organization, const std::string& application);

  // The value, or nothing when the key or the value is missing or of another type.
  std::optional<StoredValue> Read(const std::string& name) const;
  // Creates the key when needed; false when it cannot be opened or a value not written.
  bool Write(const std::vector<NamedStoredValue>& values) const;
  // Removes the key with its values (tests start from nothing).
  void Remove() const;

 private:
  std::wstring subKey_;
};

}  // namespace kivo
