/*
 * Fills a fixed-size port list through a pluggable discovery function and picks which entry to
 * select: at start-up by saved name, after a refresh by the previous index. The results are
 * indexes into the list, and the window mirrors them one-to-one in its drop-down.
 */
#include "app/port_choice.h"

namespace kivo {

uint32_t DiscoverPorts(const PortDiscovery& discover, SerialPort& record, PortList& list,
                       bool probeAll) {
  // The list is emptied first, so a failed discovery leaves no stale entries.
  list = PortList{};
  // The count goes in as the room available and comes back as the number found.
  uint32_t count = kPortListCapacity;
  const int result = discover ? discover(record, list.entries.data(), &count, probeAll)
                              : CommPortEnum(record, list.entries.data(), &count, probeAll);
  // Never trust a count beyond the room we gave.
  list.count = result <= 0 ? 0 : (count > kPortListCapacity ? kPortListCapacity : count);
  return list.count;
}

int PreselectPort(const PortList& list, bool hasSavedPort, const std::string& savedName) {
  if (list.count == 0) return -1;
  if (hasSavedPort) {
    for (uint32_t i = 0; i < list.count; ++i) {
      // The first entry with that name wins, and names are compared exactly.
      if (savedName == list.entries[i].name) return static_cast<int>(i);
    }
  }
  return 0;
}

int ReselectAfterRefresh(int previousIndex, int itemCount) {
  // For example, a previous index of 3 with 2 items gives 0, and -1 also gives 0.
  return previousIndex >= 0 && previousIndex < itemCount ? previousIndex : 0;
}

}  // namespace kivo
