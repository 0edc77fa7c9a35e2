// Serial port discovery: the ports the system knows, sorted, described, with busy marks
// (comm_port_enum_posix.cpp reads /sys/class/tty; comm_port_enum_win32.cpp the
// setup interface's "Ports" class).
#pragma once

#include <cstdint>
#include <string>

#include "transport/serial_port.h"

namespace kivo {

// Names hold device paths on POSIX (simulator links), hence longer than "COM16".
// A port whose path does not fit is left out, never listed cut short.
constexpr int kPortEntryNameChars = 255;
constexpr int kPortEntryDescriptionChars = 64;

struct CommPortEntry {
  char name[kPortEntryNameChars + 1];                // e.g. "ttyUSB0", or a device path
  char description[kPortEntryDescriptionChars + 1];  // what the port list shows
  int32_t number;                                    // sort key within its kind
  bool wired;                                        // false for the radio-modem adapters
  bool genericAdapter;                               // false for the maker's own adapters
  bool busy;                                         // the port exists but another program holds it
};

// Fills `entries` (capacity *count) and sets *count to the number found. With
// probeAll, plain serial ports that the device list does not show are probed too.
// Returns -10 without entries or count, -11 for a capacity of 0, else 1 (or the
// number of ports the device list gave when probing added none).
int CommPortEnum(SerialPort& record, CommPortEntry* entries, uint32_t* count, bool probeAll);

// What the port list would show for one port (a name, a /dev path or a simulator's
// listed link), busy mark included, found without opening any other port; the port
// text itself when the list would not show it.
std::string DescribePort(const std::string& port);

// Where the system's device list is read from; tests point these at a fake tree.
struct PortDiscoveryRoots {
  std::string sysClassTty = "/sys/class/tty";
  std::string dev = "/dev";
  std::string simulatorLinks;  // folder of links left by running simulators; empty = default
};
void SetPortDiscoveryRootsForTesting(const PortDiscoveryRoots& roots);

// The folder where a running kivobsl-sim leaves a link to its line:
// $XDG_RUNTIME_DIR/kivobsl-sim, else /tmp/kivobsl-sim-<uid>.
std::string SimulatorLinkFolder();

}  // namespace kivo
