// The Vb7 radio module some loggers carry: its channel (0 to 6), sub-channel (0 to
// 65535) and firmware version (four hexadecimal digits). The masks use the settings
// bits kSettingRadioChannel, kSettingRadioSubChannel and kSettingRadioVersion: the
// bits wanted on entry, the bits done on return. A value whose pointer is null is
// skipped.
#pragma once

#include <cstdint>

namespace kivo {

struct KivoSerial;

// Through the logger's own "get -rch\r" / "set -rch %X\r" family (new firmware),
// through the module's AT commands behind "term\r" (an old-firmware Tuvim), or on a
// radio connection from the connect request or the host's own module. Returns 1, 0
// (the device gave only empty answers), -1 (no radio capability), -10 (no mask),
// -12 (a write over the radio), -21 (old firmware other than a Tuvim), -30 (a value
// was never accepted), -35 (partly done), -45 (no radio module) or a transaction code.
int MSRadioCommand(KivoSerial& context, int32_t* channel, int32_t* subChannel, char* version,
                   int direction, uint32_t* mask);

// Talks to the module itself in its AT command mode ("+++" ... "ATCN\r"); a write
// also saves the configuration ("ATWR\r"). Returns 1, -1 (command mode not left
// cleanly), -10, -23 (command mode not entered), -30 (nothing read), -35 (partly
// done) or a transaction code.
int Vb7Config(KivoSerial& context, int32_t* channel, int32_t* subChannel, char* version,
              int direction, uint32_t* mask);

}  // namespace kivo
