#include "loader/image_type_lookup.h"

#include <array>
#include <string>

#include "protocol/instrument_type_table.h"

namespace kivo {
namespace {

// Digital-sensor models whose firmware files go to the digital-sensor type.
constexpr std::array<std::string_view, 2> kDigitalSensorModels = {"Q3A", "Q3B"};
constexpr int kDigitalSensorType = 10;

}  // namespace

int ImageTypeForModel(std::string_view token) {
  if (int type = FindInstrumentType(std::string(token).c_str()); type != 0) return type;
  for (std::string_view model : kDigitalSensorModels) {
    if (model == token) return kDigitalSensorType;
  }
  return 0;
}

}  // namespace kivo
