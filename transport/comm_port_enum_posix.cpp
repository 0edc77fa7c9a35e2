/*
 * Builds the serial port list from two sources: tty entries of the sysfs folder that have a device
 * behind them, and the links running simulators leave. The entries are stable-sorted by kind, then
 * number, and cut to the caller's capacity. With probeAll, UARTs that sysfs reports as
 * placeholders are tried by opening them, in the space left. Every entry gets its busy mark from a
 * trial open unless probing already found it busy. All paths come from gRoots, which tests
 * replace; DescribePort runs the same description and busy rules for a single port.
 */
#include "transport/comm_port_enum.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "transport/comm_port_entry.h"
#include "transport/kivo_log.h"

namespace kivo {
namespace {

// Read by every lookup in this file; SetPortDiscoveryRootsForTesting replaces it as a whole.
PortDiscoveryRoots gRoots;

// Kinds in the order the list shows them.
enum PortKind { kKindSerial, kKindUsbSerial, kKindUsbModem, kKindOther, kKindSimulated };

// knownBusy lets FillEntry skip a second trial open for ports that probing already found busy.
struct Found {
  std::string name;
  std::string description;
  std::string devicePath;
  PortKind kind;
  int number;
  bool knownBusy = false;  // already found busy while probing
};

// A missing or unreadable file gives an empty string, which the callers treat as "not known".
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Sorting by name fixes the order of ports that sort as equal later, and the order and numbering
// of simulator links.
std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// "ttyUSB12" -> kind USB serial, number 12. Names that are not serial ports give false.
bool Classify(const std::string& name, PortKind* kind, int* number) {
  struct Prefix {
    const char* text;
    PortKind kind;
  } prefixes[] = {{"ttyUSB", kKindUsbSerial}, {"ttyACM", kKindUsbModem}, {"ttyS", kKindSerial},
                  {"ttyAMA", kKindOther},     {"ttyXRUSB", kKindOther},  {"rfcomm", kKindOther}};
  for (const Prefix& p : prefixes) {
    std::size_t n = std::strlen(p.text);
    // A name matches only with at least one digit after the prefix and nothing but digits: "ttyS"
    // alone and "ttyUSB1a" give false.
    if (name.size() > n && StartsWith(name, p.text) &&
        std::all_of(name.begin() + static_cast<long>(n), name.end(), ::isdigit)) {
      *kind = p.kind;
      *number = std::atoi(name.c_str() + n);
      return true;
    }
  }
  return false;
}

// Walks up from the tty's device folder to the USB device that carries it and
// reads what the system knows about it.
struct UsbFacts {
  std::string product, manufacturer, serial, productId;
};
UsbFacts ReadUsbFacts(const std::string& ttyFolder) {
  UsbFacts facts;
  char resolved[4096];
  // Resolving the device link gives the real sysfs path, so trimming the last component each step
  // climbs the hardware chain. If no folder within six steps has idProduct, the facts stay empty
  // and the port is described generically.
  if (realpath((ttyFolder + "/device").c_str(), resolved) == nullptr) return facts;
  std::string dir = resolved;
  // The size check stops the climb at "/".
  for (int depth = 0; depth < 6 && dir.size() > 1; ++depth) {
    if (Exists(dir + "/idProduct")) {
      facts.product = ReadLine(dir + "/product");
      facts.manufacturer = ReadLine(dir + "/manufacturer");
      facts.serial = ReadLine(dir + "/serial");
      facts.productId = ReadLine(dir + "/idProduct");
      break;
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
  return facts;
}

// A plain 8250-style port whose UART type is 0 is a placeholder, not hardware.
bool IsPlaceholderUart(const std::string& ttyFolder, PortKind kind) {
  if (kind != kKindSerial) return false;
  std::string type = ReadLine(ttyFolder + "/type");
  return type.empty() || type == "0";
}

std::string Describe(const std::string& name, const UsbFacts& usb) {
  if (usb.product.empty()) return name + " Communications Port";
  std::string friendly = usb.product;
  // The maker's own adapter carries its identity in the serial number.
  bool maker = friendly.find("Vazavad USB") != std::string::npos ||
               friendly.find("Vazavad TRV") != std::string::npos;
  std::size_t trv = usb.serial.find("VAZAVAD_TRV");
  // Only product id 8414 with that serial qualifies; the serial from its first '[' on is appended,
  // so a serial ending in "[12]" gives "ttyUSB0 Derivod USB Adapter [12]".
  if (maker && usb.productId == "8414" && trv != std::string::npos) {
    std::size_t bracket = usb.serial.find('[', trv);
    if (bracket != std::string::npos) {
      return name + " Derivod USB Adapter " + usb.serial.substr(bracket);
    }
    return name + " Derivod USB Adapter";
  }
  std::string text = name + " " + friendly;
  // The manufacturer is added in parentheses only when the product text does not already contain
  // it.
  if (!usb.manufacturer.empty() && friendly.find(usb.manufacturer) == std::string::npos) {
    text += " (" + usb.manufacturer + ")";
  }
  return text;
}

// True when the port exists but another program holds it.
enum class OpenCheck { kFree, kBusy, kMissing };
OpenCheck TryOpen(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on the line, and O_NOCTTY keeps the port from becoming
  // our controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // These errors mean the device is there but cannot be had now; any other error counts as no
    // port.
    if (errno == EBUSY || errno == EACCES || errno == EPERM || errno == EIO)
      return OpenCheck::kBusy;
    return OpenCheck::kMissing;
  }
  // A port that opens but whose exclusive lock another program holds also counts as busy; a lock
  // we get is released at once.
  bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (locked) flock(fd, LOCK_UN);
  close(fd);
  return locked ? OpenCheck::kFree : OpenCheck::kBusy;
}

void FromDeviceList(std::vector<Found>* found, std::vector<std::string>* placeholders) {
  for (const std::string& name : ListFolder(gRoots.sysClassTty)) {
    PortKind kind;
    int number;
    if (!Classify(name, &kind, &number)) continue;
    std::string folder = gRoots.sysClassTty + "/" + name;
    if (!Exists(folder + "/device")) continue;  // virtual terminals have no device
    // Placeholder UARTs are left off the list but remembered, so probing can still try them.
    if (IsPlaceholderUart(folder, kind)) {
      placeholders->push_back(name);
      continue;
    }
    found->push_back(
        {name, Describe(name, ReadUsbFacts(folder)), gRoots.dev + "/" + name, kind, number});
  }
}

void FromSimulators(std::vector<Found>* found) {
  std::string folder =
      gRoots.simulatorLinks.empty() ? SimulatorLinkFolder() : gRoots.simulatorLinks;
  int index = 0;
  for (const std::string& link : ListFolder(folder)) {
    std::string path = folder + "/" + link;
    // stat follows the link, so it fails when the simulator's line has gone.
    if (!Exists(path)) continue;  // a simulator that has gone leaves a dangling link
    if (path.size() > static_cast<std::size_t>(kPortEntryNameChars)) continue;
    found->push_back(
        {path, link + " Simulated device (kivobsl-sim)", path, kKindSimulated, index++});
  }
}

// One entry of the list: the busy mark and the adapter rules applied.
void FillEntry(const Found& port, CommPortEntry& e) {
  const bool busy = port.knownBusy || TryOpen(port.devicePath) == OpenCheck::kBusy;
  FillPortEntry(e, port.name, port.description, port.number, busy);
}

// The list's view of one port, found without opening any other: a simulator's
// listed link, or a serial port of the device list given by name or /dev path.
bool FindOnePort(const std::string& port, Found* found) {
  const std::string folder =
      gRoots.simulatorLinks.empty() ? SimulatorLinkFolder() : gRoots.simulatorLinks;
  // Only a path inside the simulator link folder that still exists is taken as a simulator; its
  // number is 0.
  if (port.rfind(folder + "/", 0) == 0 && Exists(port)) {
    *found = {port, port.substr(folder.size() + 1) + " Simulated device (kivobsl-sim)", port,
              kKindSimulated, 0};
    return true;
  }
  std::string name = port;
  // A /dev path is reduced to the bare name under which sysfs lists it.
  if (name.rfind(gRoots.dev + "/", 0) == 0) name = name.substr(gRoots.dev.size() + 1);
  PortKind kind;
  int number;
  const std::string ttyFolder = gRoots.sysClassTty + "/" + name;
  if (!Classify(name, &kind, &number) || !Exists(ttyFolder + "/device")) return false;
  *found = {name, Describe(name, ReadUsbFacts(ttyFolder)), gRoots.dev + "/" + name, kind, number};
  return true;
}

}  // namespace

std::string DescribePort(const std::string& port) {
  Found found;
  // A port the list would not show is returned unchanged.
  if (!FindOnePort(port, &found)) return port;
  CommPortEntry entry{};
  FillEntry(found, entry);
  return entry.description;
}

void SetPortDiscoveryRootsForTesting(const PortDiscoveryRoots& roots) {
  gRoots = roots;
}

std::string SimulatorLinkFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') return std::string(runtime) + "/kivobsl-sim";
  return "/tmp/kivobsl-sim-" + std::to_string(getuid());
}

int CommPortEnum(SerialPort& record, CommPortEntry* entries, uint32_t* count, bool probeAll) {
  if (entries == nullptr || count == nullptr) return -10;
  const uint32_t capacity = *count;
  if (capacity == 0) return -11;
  std::memset(entries, 0, sizeof(CommPortEntry) * capacity);

  std::vector<Found> found;
  std::vector<std::string> placeholders;
  FromDeviceList(&found, &placeholders);
  FromSimulators(&found);
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
  });
  // Capacity is applied before probing, so probed ports only fill the slots left over; `listed`
  // counts the sorted ports that were kept.
  if (found.size() > capacity) found.resize(capacity);
  const int listed = static_cast<int>(found.size());

  // Plain serial ports the device list does not show: probe them by opening.
  int probed = 0;
  if (probeAll) {
    for (const std::string& name : placeholders) {
      if (found.size() >= capacity) break;
      OpenCheck check = TryOpen(gRoots.dev + "/" + name);
      if (check == OpenCheck::kMissing) continue;
      PortKind kind;
      int number;
      // Placeholders were classified already when they were collected, so this call cannot fail.
      Classify(name, &kind, &number);
      found.push_back({name, name + " Communications Port", gRoots.dev + "/" + name, kind, number,
                       check == OpenCheck::kBusy});
      ++probed;
    }
  }

  for (std::size_t i = 0; i < found.size(); ++i) FillEntry(found[i], entries[i]);
  *count = static_cast<uint32_t>(found.size());
  if (record.log != nullptr) {
    record.log->Print(kLogVerbose, "KivoSerial", "CommPortEnum found %u ports", *count);
  }
  // With 3 listed ports and none probed the result is 3; once any port is probed it is 1, whatever
  // was listed.
  return probed > 0 ? 1 : listed;
}

}  // namespace kivo
