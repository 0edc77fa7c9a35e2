/*
 * Builds the port list of a batch update from --port names and a ports file, refuses a list in
 * which two names reach one device, and gives each port its own log path. CollectBatchPorts
 * appends the file's lines after the command-line ports, then compares every pair through
 * DeviceOf. DeviceOf puts bare names under /dev/ and follows links, so a by-id link and its target
 * count as one port. PortLogPaths turns each name into a file-name part through FileNamePart and
 * numbers repeats with one shared set.
 */
#include "cli/batch_ports.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "transport/platform.h"

namespace kivo::cli {
namespace {

// Strips spaces, tabs and line ends from both ends; an all-blank line gives an empty string, which
// ReadPortsFile skips.
std::string Trimmed(const std::string& line) {
  const char* blanks = " \t\r\n";
  const std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// The device a port name leads to, as the serial driver opens it: a name without a
// slash lives under /dev/; links (a simulator's line, /dev/serial/by-id/...) are followed.
std::string DeviceOf(const std::string& port) {
  // A bare "ttyUSB0" becomes "/dev/ttyUSB0", so it compares equal to the full path.
  const std::string path = port.find('/') == std::string::npos ? "/dev/" + port : port;
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(PathFromUtf8(path), error);
  // When canonical fails, for instance because the device does not exist, the lexically normalised
  // path is compared instead, so "/dev//ttyS0" and "/dev/ttyS0" still match.
  return Utf8FromPath(error ? PathFromUtf8(path).lexically_normal() : real);
}

std::string FileNamePart(const std::string& port) {
  // Only a leading "/dev/" is dropped; other leading slashes are stripped next, so "/tmp/a b"
  // gives "tmp_a_b".
  std::string name = port.rfind("/dev/", 0) == 0 ? port.substr(5) : port;
  while (!name.empty() && name[0] == '/') name.erase(0, 1);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) c = '_';
  }
  // A name made only of "/dev/" or slashes leaves nothing and falls back to "port".
  return name.empty() ? std::string("port") : name;
}

}  // namespace

bool ReadPortsFile(const std::string& path, std::vector<std::string>* ports, std::string* error) {
  std::error_code ignored;
  // A folder is refused by name before opening, so the message says what is wrong instead of a
  // bare errno text.
  if (std::filesystem::is_directory(PathFromUtf8(path), ignored)) {
    *error = "cannot read the ports file " + path + ": it is a folder";
    return false;
  }
  std::ifstream in(PathFromUtf8(path));
  if (!in) {
    *error = "cannot read the ports file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    const std::string name = Trimmed(line);
    // Names are appended to what `ports` already holds, which lets CollectBatchPorts pass in the
    // --port names first.
    if (!name.empty() && name[0] != '#') ports->push_back(name);
  }
  // bad() and not fail(): getline sets failbit at a normal end of file, so only a real read error
  // is reported.
  if (in.bad()) {
    *error = "cannot read the ports file " + path;
    return false;
  }
  return true;
}

bool CollectBatchPorts(const CliOptions& options, std::vector<std::string>* ports,
                       std::string* error) {
  *ports = options.ports;
  if (!options.portsFrom.empty()) {
    if (!ReadPortsFile(options.portsFrom, ports, error)) return false;
    // The size against options.ports tells whether the file added anything; a file of only
    // comments or blank lines is refused even when --port names were given.
    if (ports->size() == options.ports.size()) {
      *error = "the ports file " + options.portsFrom + " lists no port";
      return false;
    }
  }
  if (ports->empty()) {
    *error = "update needs --port PORT or --ports-from FILE";
    return false;
  }
  // Each pair is compared once with j before i, so the message names the earlier entry first;
  // identical names read "listed twice", different names reaching one device read "the same port".
  for (std::size_t i = 0; i < ports->size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (DeviceOf((*ports)[i]) != DeviceOf((*ports)[j])) continue;
      *error = (*ports)[i] == (*ports)[j]
                   ? "the port " + (*ports)[i] + " is listed twice"
                   : (*ports)[j] + " and " + (*ports)[i] + " are the same port";
      *error += ": two runs on one port would spoil each other";
      return false;
    }
  }
  return true;
}

std::vector<std::string> PortLogPaths(const std::string& dataFolder, const std::string& logStem,
                                      const std::vector<std::string>& ports) {
  std::vector<std::string> paths;
  std::set<std::string> taken;
  for (const std::string& port : ports) {
    const std::string part = FileNamePart(port);
    std::string name = part;
    // insert fails on a name already taken, so the loop tries part-2, part-3 ... until one is
    // free; "/dev/a b" and "/dev/a_b" both give "a_b", and the second becomes "a_b-2".
    for (int n = 2; !taken.insert(name).second; ++n) name = part + "-" + std::to_string(n);
    paths.push_back(dataFolder + "/" + logStem + "." + name + ".errors.txt");
  }
  return paths;
}

}  // namespace kivo::cli
