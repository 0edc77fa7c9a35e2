// The "Set Digital Sensor to:" list: one item per target the updater can be set to,
// in menu order, and which item a target code checks.
#pragma once

#include <cstdint>
#include <span>

namespace kivo {

struct SensorMenuItem {
  const char* caption;           // menu text; "&&" shows as one ampersand
  int32_t code;                  // target code handed to SetTargetSensor
  bool shownInFactoryMode;       // made visible by "-factory"
  const char* versionCheckPath;  // what the newer-version check asks for
};

std::span<const SensorMenuItem> SensorMenuItems();

// The item a target code checks: its own row, or its family's row for the members
// of a family ("e", "i", "j", "t": Q7C; "g", "h": Sylta 1x; "k", "l", "y": WP-7 &
// WP-8). -1 when no item belongs to the code.
int SensorMenuIndexFor(int32_t code);

// Code 123 ("{") has a version-check path but no menu item.
inline constexpr int32_t kBrenta14Code = 123;
inline constexpr char kBrenta14VersionPath[] = "/versionfinder/Brenta14-Firmware.txt";

}  // namespace kivo
