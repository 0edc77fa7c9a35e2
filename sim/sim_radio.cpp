/*
 * Simulates the radio module's byte stream. OnBytes gathers bytes into lines and recognises "+++"
 * as soon as it forms the whole pending line. It hands each line ending in a carriage return to
 * OnCommand only while in command mode. OnCommand reads or changes the shared config_, counts
 * saves and leaves command mode on ATCN.
 */
#include "sim/sim_radio.h"

#include <cstdio>
#include <cstdlib>

namespace kivo::sim {
namespace {

// Bytes past 256 in one line are dropped, but the line still ends at its carriage return.
constexpr std::size_t kMaxLine = 256;
constexpr int kMaxChannel = 6;
constexpr int kMaxSubChannel = 0xFFFF;

// A hexadecimal number filling all of `text`; -1 when it is not one.
long Hex(const std::string& text) {
  // Empty or longer than eight digits gives -1, so the value always fits a long; "1A2B" gives
  // 6699, and "1G" leaves end on 'G' and gives -1.
  if (text.empty() || text.size() > 8) return -1;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 16);
  return *end == '\0' && value >= 0 ? value : -1;
}

std::string HexText(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string SimRadioModule::OnBytes(std::string_view bytes, std::vector<std::string>* received) {
  std::string answer;
  for (char c : bytes) {
    if (line_.size() < kMaxLine) line_.push_back(c);
    // Compared after every byte, so "+++" counts only when it opens a line: "a+++" is no escape.
    if (line_ == "+++") {
      if (received != nullptr) received->push_back(line_);
      line_.clear();
      commandMode_ = true;
      answer += "OK\r";
      continue;
    }
    if (c != '\r') continue;
    std::string line;
    line.swap(line_);
    if (!commandMode_) continue;  // carried over the air, not for the module
    if (received != nullptr) received->push_back(line);
    answer += OnCommand(line);
  }
  return answer;
}

std::string SimRadioModule::OnCommand(const std::string& line) {
  // Drops the final carriage return: "ATHP5\r" gives "ATHP5", whose tail "5" is parsed below as 5.
  const std::string command = line.substr(0, line.size() - 1);
  if (command == "ATHP") return HexText(config_.channel) + "\r";
  if (command == "ATDT") return HexText(config_.subChannel) + "\r";
  if (command == "ATVR") return config_.version + "\r";
  if (command == "ATWR") {
    ++saves_;
    return "OK\r";
  }
  if (command == "ATCN") {
    commandMode_ = false;
    return "OK\r";
  }
  // The exact reads are matched first, so only a command carrying a value reaches these prefix
  // checks.
  if (command.rfind("ATHP", 0) == 0) {
    long value = Hex(command.substr(4));
    if (value < 0 || value > kMaxChannel) return "ERROR\r";
    config_.channel = static_cast<int>(value);
    return "OK\r";
  }
  if (command.rfind("ATDT", 0) == 0) {
    long value = Hex(command.substr(4));
    if (value < 0 || value > kMaxSubChannel) return "ERROR\r";
    config_.subChannel = static_cast<int>(value);
    return "OK\r";
  }
  return "ERROR\r";
}

}  // namespace kivo::sim
