// The names a person uses for a logger's settings in "kivobsl-cli device", and how
// their values are checked, stored in a DeviceInfo and shown: the table of names and
// which device has which setting in device_setting_names.cpp, the checks in
// device_setting_values.cpp, the table's and the JSON's texts in device_setting_text.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "cli/json_output.h"

namespace kivo {
struct DeviceInfo;
}

namespace kivo::cli {

struct SettingName {
  const char* name;  // "site", "time-zone", ...
  uint32_t bit;      // its settings bit
  bool writable;
  bool secret;  // shown only when asked for by name
};

// Every setting, in the device's order of handling; `count` receives their number.
const SettingName* AllSettingNames(int* count);
// Null for an unknown name.
const SettingName* FindSettingName(const std::string& name);

// Checks `text` as a value for `setting` and stores it in `edits`. False with a
// message in `error` for a value the device would not take.
bool ParseSettingValue(const SettingName& setting, const std::string& text, DeviceInfo& edits,
                       std::string* error);
// Copies the field(s) of `bit` from `from` into `to`.
void CopySettingField(uint32_t bit, const DeviceInfo& from, DeviceInfo& to);

// Whether the connected device (identity known, trait read) has the setting.
bool DeviceHasSetting(uint32_t bit, const DeviceInfo& info);

// The value as a table shows it, and as a JSON value.
std::string SettingText(uint32_t bit, const DeviceInfo& info);
Json SettingJson(uint32_t bit, const DeviceInfo& info);

}  // namespace kivo::cli
