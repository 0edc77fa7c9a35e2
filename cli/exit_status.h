// The exit statuses kivobsl-cli gives for an update (one port or a batch, which gives
// its worst port's), for the settings commands and for restore. The device and
// check-version commands have their own (device_settings_cli.h, check_version_cli.h).
#pragma once

namespace kivo::cli {

inline constexpr int kExitDone = 0;         // updated, or everything asked for was done
inline constexpr int kExitFailed = 1;       // failed; the report says what to do next
inline constexpr int kExitUsage = 2;        // bad usage, or an unreadable file given
inline constexpr int kExitNotVerified = 3;  // new firmware, but settings not all verified
inline constexpr int kExitCancelled = 4;    // Ctrl-C, a closed terminal, or Cancel

}  // namespace kivo::cli
