// Values kept between runs in QSettings (~/.config/<organization>/<application>.conf),
// the Linux counterpart of RegistryValues: numbers and texts in, texts out (the
// settings file does not say which values are numbers; the readers decide).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "transport/stored_value.h"

namespace kivo {

class QtSettingsValues {
 public:
  QtSettingsValues(const std::string& organization, const std::string& application)
      : organization_(organization), application_(application) {}

  // The value as text, or nothing when it is absent.
  std::optional<StoredValue> Read(const std::string& name) const;
  // False when the settings file could not be written.
  bool Write(const std::vector<NamedStoredValue>& values) const;

 private:
  std::string organization_;
  std::string application_;
};

}  // namespace kivo
