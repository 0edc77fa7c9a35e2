// A Vb7 radio module, simulated: transparent until "+++" puts it in its AT command
// mode, where it answers
//   "ATHP\r" -> channel in hexadecimal + "\r"    "ATHP<hex>\r" -> "OK\r" (0 to 6)
//   "ATDT\r" -> sub-channel + "\r"               "ATDT<hex>\r" -> "OK\r" (0 to FFFF)
//   "ATVR\r" -> firmware version + "\r"          "ATWR\r" -> "OK\r" (saves)
//   "ATCN\r" -> "OK\r", back to transparent      anything else -> "ERROR\r"
// "+++" itself is answered "OK\r". Outside command mode the module answers nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo::sim {

struct RadioModuleConfig {
  int channel = 3;
  int subChannel = 0x1A2B;
  std::string version = "1042";  // "00.." is what a module without firmware reports
};

class SimRadioModule {
 public:
  explicit SimRadioModule(RadioModuleConfig config = {}) : config_(std::move(config)) {}

  // Bytes the line carries to the module; returns the module's answer (maybe empty).
  // Complete command lines and "+++" are appended to `received`.
  std::string OnBytes(std::string_view bytes, std::vector<std::string>* received);

  RadioModuleConfig& Config() { return config_; }
  const RadioModuleConfig& Config() const { return config_; }
  bool CommandMode() const { return commandMode_; }
  int Saves() const { return saves_; }

 private:
  std::string OnCommand(const std::string& line);

  RadioModuleConfig config_;
  bool commandMode_ = false;
  int saves_ = 0;
  std::string line_;
};

}  // namespace kivo::sim
