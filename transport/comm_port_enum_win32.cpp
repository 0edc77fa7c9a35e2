// Port discovery on Windows: the present devices of the setup class "Ports" with
// their "PortName" and friendly names, busy marks by a trial open, and (on request)
// a probe of COM1 to COM16 for ports that the device list does not show.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the setup interface builds on its types.
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "transport/comm_port_entry.h"
#include "transport/comm_port_enum.h"
#include "transport/kivo_log.h"
#include "transport/utf16_win32.h"

namespace kivo {
namespace {

constexpr int kProbeLastPort = 16;
constexpr DWORD kPortNameBytes = 32;
constexpr DWORD kFriendlyNameBytes = 65;

PortDiscoveryRoots gRoots;

struct Found {
  std::string name;  // "COM3"
  std::string description;
  int number = 0;
  bool knownBusy = false;
};

// "COM12" -> 12; names that are not "COM" and a digit give -1.
int ComNumber(const std::string& name) {
  if (name.size() <= 3 || _strnicmp(name.c_str(), "COM", 3) != 0 ||
      !std::isdigit(static_cast<unsigned char>(name[3]))) {
    return -1;
  }
  return std::atoi(name.c_str() + 3);
}

enum class OpenCheck { kFree, kBusy, kMissing };

// Opens the port the way the driver does and closes it again at once.
OpenCheck TryOpen(const std::string& name) {
  const std::string path = "\\\\.\\" + name;
  HANDLE handle = CreateFileW(Utf16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return OpenCheck::kFree;
  }
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_GEN_FAILURE:
    case ERROR_SHARING_VIOLATION:
    case ERROR_SEM_TIMEOUT:
      return OpenCheck::kBusy;
    default:
      return OpenCheck::kMissing;
  }
}

std::string TextProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD bytes) {
  std::vector<char> text(bytes + 1, '\0');
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyA(set, device, property, &type,
                                         reinterpret_cast<BYTE*>(text.data()), bytes, nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ)) {
    return std::string();
  }
  return text.data();
}

std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA* device) {
  HKEY key = SetupDiOpenDevRegKey(set, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return std::string();
  char name[kPortNameBytes + 1] = {};
  DWORD size = kPortNameBytes;
  DWORD type = 0;
  const LONG read =
      RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return std::string();
  return name;
}

// The maker's own adapter carries its identity in its instance identifier; the
// port is then shown (and renamed in the device registry) as a Derivod adapter.
std::string MakerAdapterDescription(HDEVINFO set, SP_DEVINFO_DATA* device, const std::string& name) {
  char id[kFriendlyNameBytes + 1] = {};
  if (!SetupDiGetDeviceInstanceIdA(set, device, id, kFriendlyNameBytes, nullptr)) {
    return std::string();
  }
  const std::string instance = id;
  const std::size_t pid = instance.find("PID_8414\\");
  if (pid == std::string::npos) return std::string();
  const std::string rest = instance.substr(pid);
  if (rest.find("VAZAVAD_TRV") == std::string::npos) return std::string();
  const std::size_t bracket = rest.find('[');
  std::string description = name + " Derivod USB Adapter";
  std::string friendly = "Derivod USB Adapter";
  if (bracket != std::string::npos) {
    description += " " + rest.substr(bracket);
    friendly += " " + rest.substr(bracket);
  }
  friendly += " (" + name + ")";
  friendly.resize(std::min<std::size_t>(friendly.size(), 64));
  // The new friendly name is a courtesy to other programs; a refusal changes nothing here.
  SetupDiSetDeviceRegistryPropertyA(set, device, SPDRP_FRIENDLYNAME,
                                    reinterpret_cast<const BYTE*>(friendly.c_str()),
                                    static_cast<DWORD>(friendly.size() + 1));
  return description;
}

// The present devices of the class "Ports" whose port name is "COM" and a number.
void FromDeviceList(std::vector<Found>* found, std::size_t capacity) {
  GUID classes[1];
  DWORD count = 0;
  if (!SetupDiClassGuidsFromNameA("Ports", classes, 1, &count) || count == 0) return;
  HDEVINFO set = SetupDiGetClassDevsA(&classes[0], nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; found->size() < capacity && SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    const std::string name = PortNameOf(set, &device);
    const int number = ComNumber(name);
    if (number < 0) continue;  // a printer port and the like
    std::string friendly = TextProperty(set, &device, SPDRP_FRIENDLYNAME, kFriendlyNameBytes);
    std::string description;
    if (friendly.empty()) {
      description = name + " Communications Port";
    } else {
      const std::size_t com = friendly.find("(COM");
      if (com != std::string::npos) friendly = friendly.substr(0, com > 0 ? com - 1 : 0);
      description = name + " " + friendly;
      if (friendly.find("Vazavad USB") != std::string::npos ||
          friendly.find("Vazavad TRV") != std::string::npos) {
        const std::string maker = MakerAdapterDescription(set, &device, name);
        if (!maker.empty()) description = maker;
      }
    }
    found->push_back({name, description, number});
  }
  SetupDiDestroyDeviceInfoList(set);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "\\.\COM3", "com3" -> "COM3".
std::string PlainName(const std::string& port) {
  std::string name = port;
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  return Upper(name);
}

}  // namespace

void SetPortDiscoveryRootsForTesting(const PortDiscoveryRoots& roots) {
  gRoots = roots;
}

// The simulator runs on POSIX only: a Windows build knows no folder of its links.
std::string SimulatorLinkFolder() {
  return gRoots.simulatorLinks;
}

std::string DescribePort(const std::string& port) {
  std::vector<Found> found;
  FromDeviceList(&found, 256);
  const std::string name = PlainName(port);
  for (const Found& f : found) {
    if (Upper(f.name) != name) continue;
    CommPortEntry entry{};
    FillPortEntry(entry, f.name, f.description, f.number, TryOpen(f.name) == OpenCheck::kBusy);
    return entry.description;
  }
  return port;
}

int CommPortEnum(SerialPort& record, CommPortEntry* entries, uint32_t* count, bool probeAll) {
  if (entries == nullptr || count == nullptr) return -10;
  const uint32_t capacity = *count;
  if (capacity == 0) return -11;
  std::memset(entries, 0, sizeof(CommPortEntry) * capacity);

  std::vector<Found> found;
  FromDeviceList(&found, capacity);
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.number < b.number; });
  const int listed = static_cast<int>(found.size());

  // COM1 to COM16 that the device list does not show: probe them by opening.
  int probed = 0;
  if (probeAll) {
    for (int n = 1; n <= kProbeLastPort && found.size() < capacity; ++n) {
      const bool known = std::any_of(found.begin(), found.end(),
                                     [n](const Found& f) { return f.number == n; });
      if (known) continue;
      const std::string name = "COM" + std::to_string(n);
      const OpenCheck check = TryOpen(name);
      if (check == OpenCheck::kMissing) continue;
      found.push_back({name, name + " Communications Port", n, check == OpenCheck::kBusy});
      ++probed;
    }
  }

  for (std::size_t i = 0; i < found.size(); ++i) {
    const Found& f = found[i];
    const bool busy =
        f.knownBusy || (static_cast<int>(i) < listed && TryOpen(f.name) == OpenCheck::kBusy);
    FillPortEntry(entries[i], f.name, f.description, f.number, busy);
  }
  *count = static_cast<uint32_t>(found.size());
  if (record.log != nullptr) {
    record.log->Print(kLogVerbose, "KivoSerial", "CommPortEnum found %u ports", *count);
  }
  return probed > 0 ? 1 : listed;
}

}  // namespace kivo
