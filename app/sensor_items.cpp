/*
 * Holds the fixed table behind the digital-sensor menu and maps a target code to its menu row.
 * Codes of single sensors that belong to a family are first turned into the family's code, and the
 * table is then searched in menu order.
 */
#include "app/sensor_items.h"

#include <array>

namespace kivo {
namespace {

// There are 17 rows, in menu order. Single sensors use character codes, and family rows use codes
// of 256 and above. Three rows are hidden in factory mode, and two rows share one version-check
// path.
constexpr std::array<SensorMenuItem, 17> kItems = {{
    {"Q3A", 'z', true, "/versionfinder/Q3A-Firmware.txt"},
    {"Q3B", 'x', true, "/versionfinder/Q3B-Firmware.txt"},
    {"Q5A", 'w', true, "/versionfinder/Q5A-Firmware.txt"},
    {"Q5R", 'v', true, "/versionfinder/Q5R-Firmware.txt"},
    {"WP-7 && WP-8", 261, true, "/versionfinder/WP7-Firmware.txt"},
    {"DG9X", 'u', true, "/versionfinder/DG9X-Firmware.txt"},
    {"Q7C Family", 262, true, "/versionfinder/Q7C-Firmware.txt"},
    {"LM-5", 'q', true, "/versionfinder/LM5-Firmware.txt"},
    {"LM-5F", 'm', true, "/versionfinder/LM5-Firmware.txt"},
    {"HV-6", 'p', true, "/versionfinder/HV6-Firmware.txt"},
    {"HV-7", 'f', false, "/versionfinder/HV7-Firmware.txt"},
    {"Q9S Family", 260, true, "/versionfinder/Q9S-Firmware.txt"},
    {"WS-9", '_', false, "/versionfinder/WS9-Firmware.txt"},
    {"RQ-4", '^', true, "/versionfinder/RQ4-Firmware.txt"},
    {"Brenta 22", '\\', false, "/versionfinder/Brenta22-Firmware.txt"},
    {"Brenta 41", ']', true, "/versionfinder/Brenta41-Firmware.txt"},
    {"Sylta 1x Family", 264, true, "/versionfinder/Sylta1X-Firmware.txt"},
}};

// Single-sensor codes that are chosen through their family's item.
int32_t FamilyOf(int32_t code) {
  // Any code not listed here is its own item code, so codes without a row go on to fail the
  // lookup.
  switch (code) {
    case 'e':
    case 'i':
    case 'j':
    case 't':
      return 262;
    case 'g':
    case 'h':
      return 264;
    case 'k':
    case 'l':
    case 'y':
      return 261;
    default:
      return code;
  }
}

}  // namespace

std::span<const SensorMenuItem> SensorMenuItems() {
  return kItems;
}

int SensorMenuIndexFor(int32_t code) {
  // For example, 'i' becomes 262, which is found at index 6. Code 123 is returned unchanged,
  // matches no row, and gives -1.
  const int32_t itemCode = FamilyOf(code);
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    if (kItems[i].code == itemCode) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace kivo
