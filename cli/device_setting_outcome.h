// Why a setting was not read or written, in the words "kivobsl-cli device" reports:
// from what the settings engine recorded for it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace kivo::cli {

enum class SettingAction { kRead, kWrite };

// `results` is what the engine recorded for each bit (KivoSerial::settingResults); a
// bit it never reached was not sent. `stopped`: the user asked the run to stop.
std::string NotDoneReason(SettingAction action, uint32_t bit,
                          const std::map<uint32_t, int>& results, bool stopped);

}  // namespace kivo::cli
