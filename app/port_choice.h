// The port list behind the window's port drop-down: discovery into a fixed list of
// sixteen entries, the preselection at start-up and the reselection after a refresh.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "transport/comm_port_enum.h"

namespace kivo {

constexpr uint32_t kPortListCapacity = 16;

struct PortList {
  std::array<CommPortEntry, kPortListCapacity> entries{};
  uint32_t count = 0;
};

// How ports are found; CommPortEnum unless a test hands in another.
using PortDiscovery =
    std::function<int(SerialPort& record, CommPortEntry* entries, uint32_t* count, bool probeAll)>;

// Runs discovery into `list`; a result of 0 or less counts as no port. Returns the count.
uint32_t DiscoverPorts(const PortDiscovery& discover, SerialPort& record, PortList& list,
                       bool probeAll);

// Start-up: the first entry named `savedName` when a port was saved and is present,
// else 0; -1 when the list is empty.
int PreselectPort(const PortList& list, bool hasSavedPort, const std::string& savedName);

// After a refresh of the drop-down: the previous index while it is below the number
// of items, else 0.
int ReselectAfterRefresh(int previousIndex, int itemCount);

}  // namespace kivo
