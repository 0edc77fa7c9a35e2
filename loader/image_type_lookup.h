// Which instrument type a firmware image is for, judged by the model token of its
// file name ("QK" in "QK 2.10.txt").
#pragma once

#include <string_view>

namespace kivo {

// The instrument type index (1 to 24) whose model code equals `token` exactly
// (upper case, e.g. "QK" gives 14); the digital-sensor type 10 for the sensor
// models "Q3A" and "Q3B", which have no row of their own; 0 when the token names
// no known model and the current type should stay.
int ImageTypeForModel(std::string_view token);

}  // namespace kivo
