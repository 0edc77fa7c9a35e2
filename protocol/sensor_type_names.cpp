// Display names of the digital-sensor type codes.
#include <cstdio>

#include "protocol/instrument_identity.h"

namespace kivo {
namespace {

struct SensorName {
  uint32_t code;
  const char* name;
};

constexpr SensorName kSensorNames[] = {
    {92, "Brenta 22 Anemometer"},    // "\"
    {93, "Brenta 41 Sensor Suite"},  // "]"
    {94, "RQ-4 Rain Gauge"},         // "^"
    {95, "WS-9 Anemometer"},         // "_"
    {102, "HV-7 Sensor"},            // "f"
    {103, "Sylta 12 Sensor"},        // "g"
    {104, "Sylta 11 Sensor"},        // "h"
    {107, "Sylta 21 Sensor"},        // "k"
    {108, "WP-8 Sensor"},            // "l"
    {109, "LM-5F Sensor"},           // "m"
    {112, "HV-6 Sensor"},            // "p"
    {113, "LM-5 Sensor"},            // "q"
    {116, "Q7C Sensor"},             // "t"
    {117, "DG9 Drain Gauge"},        // "u"
    {119, "Q5A Sensor"},             // "w"
    {120, "Q3B Sensor"},             // "x"
    {121, "WP-7 Sensor"},            // "y"
    {122, "Q3A Sensor"},             // "z"
    {123, "Brenta 14 Sensor"},       // "{"
    {124, "Sorvel-TE Sensor"},       // "|"
    {125, "QC-B Sensor"},            // "}"
    {126, "Sorvel-TE Sensor"},       // "~"
    {127, "Sorvel-TE Sensor"},       // DEL
    // Family codes: never reported by a sensor, only accepted by the type setting.
    {260, "Q9S Family"},
    {261, "WP-7 WP-8 Sylta 21"},
    {262, "Q7C Family"},
    {264, "Sylta 1x Family"},
};

}  // namespace

void GetSensorTypeName(uint32_t code, char* buffer) {
  if (buffer == nullptr) return;
  for (const SensorName& entry : kSensorNames) {
    if (entry.code == code) {
      std::snprintf(buffer, kSensorTypeNameBytes, "%s", entry.name);
      return;
    }
  }
  std::snprintf(buffer, kSensorTypeNameBytes, "Unknown Sensor (type %u)", code);
}

}  // namespace kivo
