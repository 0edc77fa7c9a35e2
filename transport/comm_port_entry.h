// One entry of the port list, as both platforms' discovery fill it: the busy mark
// and the rules for the maker's own adapters and the radio-modem adapters.
#pragma once

#include <string>

#include "transport/comm_port_enum.h"

namespace kivo {

// Fills `e` with the port's name, number and description; a busy port gets
// " (busy)" at the end of its description (within its length) and the busy flag.
void FillPortEntry(CommPortEntry& e, const std::string& name, const std::string& description,
                   int number, bool busy);

}  // namespace kivo
