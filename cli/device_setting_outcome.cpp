/*
 * Turns the result the settings engine recorded for one bit into the reason line shown to the
 * user, prefixed by whether the setting was being read or written.
 */
#include "cli/device_setting_outcome.h"

#include "device/device_info.h"

namespace kivo::cli {

std::string NotDoneReason(SettingAction action, uint32_t bit,
                          const std::map<uint32_t, int>& results, bool stopped) {
  const bool writing = action == SettingAction::kWrite;
  const std::string prefix = writing ? "not written: " : "not read: ";
  const std::string stoppedBefore =
      prefix + (writing ? "stopped before it was sent" : "stopped before it was asked");
  const auto found = results.find(bit);
  // No recorded result means the engine never reached the bit; a stop by the user is reported
  // ahead of a device that went silent.
  if (found == results.end()) {
    if (stopped) return stoppedBefore;
    return prefix + (writing ? "never sent" : "never asked") +
           ", as the device stopped answering before it";
  }
  const int code = found->second;
  const std::string error = " (error " + std::to_string(code) + ")";
  // A position that was never set reads as an empty or refused answer.
  const bool position = bit & (kSettingLatitude | kSettingLongitude);
  // For latitude or longitude reads every code except -21 and -22 gets this wording; those two
  // still reach the switch. A position read ending in -1 gives "not read: not set on the device,
  // or refused".
  if (position && !writing && code != -21 && code != -22) {
    return prefix + "not set on the device, or refused";
  }
  switch (code) {
    case -1:
    case -34:
      return prefix + "the device refused it" + error;
    case -11:
      if (bit == kSettingRadioMode) {
        return prefix + "the device always runs in one radio mode and cannot change it" + error;
      }
      return prefix + "the device cannot take this value" + error;
    case -12:
      return prefix + "the radio module cannot be set over the radio link" + error;
    case -23:
    case -45:
      return prefix + "the device has no working radio module" + error;
    case -20:
    case -21:
    case -22:
      return prefix + "the device did not answer" + error;
    case -30:
    case -31:
      return prefix + "the device's answer was not understood" + error;
    case -32:
      return prefix + "the line echoed the command back" + error;
    case -40:
      // -40 is worded like a stop by the user, without the error number.
      return stoppedBefore;
    default:
      // Any other code keeps its number: -99 on a write gives "not written: the device refused it
      // or did not answer (error -99)".
      return prefix + "the device refused it or did not answer" + error;
  }
}

}  // namespace kivo::cli
