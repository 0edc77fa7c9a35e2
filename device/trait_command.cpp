// The trait word: which options (radio module, cellular modem) a logger carries.
#include <cstdio>

#include "device/connect_params.h"
#include "device/device_info.h"
#include "device/device_log.h"
#include "device/device_settings.h"
#include "device/device_types.h"
#include "device/kivo_serial.h"
#include "device/radio_module.h"
#include "device/setting_commands.h"
#include "device/setting_exchange.h"
#include "transport/kivo_log.h"

namespace kivo {

// Returns -1 until kTraitRead is set, then 1 or 0 from the radio bit.
int TraitHasRadio(const DeviceInfo& info) {
  if (!(info.trait & kTraitRead)) return -1;
  return (info.trait & kTraitRadio) ? 1 : 0;
}

int TraitHasCellular(const DeviceInfo& info) {
  if (!(info.trait & kTraitRead)) return -1;
  // The cellular bit counts only on a Tuvar; any other type gives 0 even with the bit set.
  return info.deviceType == kDeviceTuvar && (info.trait & kTraitCellular) ? 1 : 0;
}

int TraitCommand(KivoSerial& context, uint32_t* trait, int direction) {
  SettingExchange x(context, "TraitCommand");
  if (!ValidDirection(direction)) return x.Fail(-11);
  if (trait == nullptr) return x.Fail(-10);
  DeviceInfo& info = context.info;

  if (direction == kSettingsWrite) {
    if (!(info.capabilities & kCapLoggerSettings)) return x.Fail(-12);
    char command[32];
    // The device stores the complement of the low byte: trait 5 sends 250 (~5 & 0xFF). The read
    // below undoes it with 255 - 250 = 5.
    std::snprintf(command, sizeof command, "set -trait %u\r", ~*trait & 0xFFu);
    int result = x.Set(command);
    if (result < 0) return x.Fail(result);
    return x.Number("set trait to", static_cast<long>(*trait));
  }

  // A Pelorin always reports read and radio, without asking the device.
  if (info.deviceType == kDevicePelorin) {
    *trait = kTraitRead | kTraitRadio;
    DeviceLog(context, kLogVerbose, "TraitCommand: set trait to %u for Pelorin", *trait);
    return 1;
  }
  if (info.capabilities & kCapTraitRead) {
    char reply[kSettingReplyBytes] = {};
    int result = x.Get("get -trait\r", reply, sizeof reply);
    if (result < 0) return x.Fail(result);
    int stored = 0;
    // The device keeps one byte: anything else is no trait.
    if (std::sscanf(reply, "%d", &stored) != 1 || stored < 0 || stored > 255) return x.Fail(-30);
    *trait = static_cast<uint32_t>(255 - stored) | kTraitRead;
    DeviceLog(context, kLogVerbose, "TraitCommand: found %u (%d ms)", *trait, x.Elapsed());
    return 1;
  }
  // Devices that do not keep a trait: it is emulated from what they can do.
  if (!(info.capabilities & kCapRadio)) {
    *trait = kTraitRead;
    DeviceLog(context, kLogVerbose, "TraitCommand (emulated): knows %u", *trait);
    return 1;
  }
  // A device reached over a radio link must carry a radio.
  if (context.params.kind == kRadioLink) {
    *trait = kTraitRead | kTraitRadio;
    DeviceLog(context, kLogVerbose, "TraitCommand (emulated): knows %u", *trait);
    return 1;
  }
  uint32_t mask = kSettingRadioVersion;
  // The radio module is asked for its version. If the mask keeps kSettingRadioVersion, a version
  // was read and the radio counts as present.
  int result = MSRadioCommand(context, nullptr, nullptr, info.radioVersion, kSettingsRead, &mask);
  *trait = (mask & kSettingRadioVersion) ? (kTraitRead | kTraitRadio) : kTraitRead;
  // A failed radio query returns 0, yet *trait has already been set from the mask.
  if (result < 0) return 0;
  DeviceLog(context, kLogVerbose, "TraitCommand (emulated): found %u", *trait);
  return 1;
}

}  // namespace kivo
