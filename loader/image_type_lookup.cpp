#include "loader/image_type_lookup.h"

#include <array>

namespace kivo {
namespace {

// Model codes of the instrument types 1 to 24, in type order.
constexpr std::array<std::string_view, 24> kModelCodes = {
    "TUVIM", "TUVIB",     "TUVAR", "QP",  "QV",     "HLITE", "CX",  "LX4",
    "SX",    "SORVEL-TE", "MDL",   "HS3", "QSD",    "QK",    "H4",  "ORB",
    "DRV9",  "ZQ3",       "FDR",   "PRE", "PLINET", "H4TDL", "MRS", "VENTOR"};

// Digital-sensor models whose firmware files go to the digital-sensor type.
constexpr std::array<std::string_view, 2> kDigitalSensorModels = {"Q3A", "Q3B"};
constexpr int kDigitalSensorType = 10;

}  // namespace

int ImageTypeForModel(std::string_view token) {
  for (std::size_t i = 0; i < kModelCodes.size(); ++i) {
    if (kModelCodes[i] == token) return static_cast<int>(i) + 1;
  }
  for (std::string_view model : kDigitalSensorModels) {
    if (model == token) return kDigitalSensorType;
  }
  return 0;
}

}  // namespace kivo
