// A data logger, simulated: a Tuvar, a Tuvim (new or old firmware), a Pelorin or a
// Zq3, keeping its settings and answering the device text protocol at its prompt.
// Every answer is "\r" + text + "\r>"; an answer without text is "\r\r>"; a refused
// or unknown command is answered "\rERROR\r>".
//
// New firmware, commands known by type and version (the firmware's features):
//   "get -ver\r"  "\rTUVAR 2.02\r>"             "set -baud %d\r"  "\rOK\r>", new rate
//   "get -i\r" / "set -i NAME\r"                 "get -sn\r" / "set -sn TEXT\r"
//   logger settings: -devid -report -depth -tz -site, "set -trait %d\r"
//   position: -lat -long ("set -lat \r" clears; an unset one reads "\r\r>")
//   interval: -w -padc     ports: -ports     trait read: "get -trait\r"
//   radio mode: -r (not on a Zq3)     data: -data     build: -build
//   calibration: -adc30 -adc15, eleven numbers (three in the short form) whose last
//     is the sum of the others modulo 256; a wrong check value is refused
//   radio: -rch -rsch (hexadecimal), "get -rver\r"; "\rNo Radio\r>" without a
//     module; a Tuvim puts "OK\r" before a value and answers a set "\rOK\r\rOK\r>"
//   cellular (a Tuvar whose trait has bit 3): -apn -user -passwd -authkey (older
//     firmware: -teakey) -host -ipport
//   "show\r" (a Tuvim), "logout\r" "\rOK\r>", "\r" "\r>"
// Old firmware (a Tuvim before "get -ver\r"): "show\r", "hertz\r" (from 1.65), and
// the writes "set -i", "set -w", "set -p" (from 1.65), "set -r" answered with the bare
// prompt "\r>"; "term\r" makes the line transparent to the radio module until the
// next "term\r" (answered "\r>"). Everything else is refused.
//
// The device keeps the complement of the host's trait bits: a stored 254 is a
// radio module, 246 a radio module and a cellular modem.
//
// Not synchronised by itself: the PtyServer calls it under PtyServer::Lock().
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_comm_device.h"
#include "sim/sim_endpoint.h"
#include "sim/sim_radio.h"

namespace kivo::sim {

struct LoggerConfig {
  std::string token = "TUVAR";  // first word of the version reply
  std::string version = "2.02";
  bool newFirmware = true;  // false: an old Tuvim that answers "show\r" only
  std::string name = "LOG1";
  std::string deviceId = "D0001";
  std::string serialNumber = "SN12345";
  std::string site = "Lake Ridge";
  std::string latitude = "+46.52010";  // as written; empty: not set
  std::string longitude = "-6.63360";
  std::string build = "B1234";
  int timeZone = 4;
  int reportMode = 1;
  int wakeInterval = 60;
  int padcRate = 10;
  int radioMode = 2;
  int dataParameter = 7;
  std::array<int, 5> ports = {1, 2, 3, 0, 0};
  std::array<int, 5> depths = {10, 20, 30, 40, 50};
  int storedTrait = 254;  // complement of the trait bits
  // Eleven numbers as kept: five pairs interleaved and the check value.
  std::array<int, 11> adc30 = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 21};
  std::array<int, 11> adc15 = {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 33};
  std::string apn = "internet.example";
  std::string apnUser = "kivo";
  std::string apnPassword = "s3cret";
  std::string authKey = "0123456789abcdef0123456789ABCDEF";
  bool authKeyIsTeakey = false;  // older cellular firmware knows the key as "-teakey"
  std::string host = "data.example.net";
  int ipPort = 5000;
  std::optional<RadioModuleConfig> radio = RadioModuleConfig{};
  int resets = 3;
};

// A new-firmware Tuvar at `version` with a radio module.
LoggerConfig TuvarConfig(std::string_view version = "2.02");
// A Tuvar with a radio module and a cellular modem.
LoggerConfig CellularTuvarConfig(std::string_view version = "2.02");
// A Tuvim with new firmware.
LoggerConfig TuvimConfig(std::string_view version = "2.00");
// A Tuvim whose firmware predates "get -ver\r".
LoggerConfig OldTuvimConfig(std::string_view version = "1.70");
LoggerConfig PelorinConfig(std::string_view version = "1.09");
LoggerConfig Zq3Config(std::string_view version = "1.00");

class SimLogger : public SimEndpoint {
 public:
  static constexpr int kAlways = -1;

  explicit SimLogger(LoggerConfig config = TuvarConfig());

  void OnHostBytes(std::string_view bytes, ReplySink& out) override;

  LoggerConfig& Config() { return config_; }
  // The radio module as it stands (null without one).
  SimRadioModule* Radio() { return radio_ ? &*radio_ : nullptr; }
  // Replaces the configuration, the radio module with it.
  void Reset(LoggerConfig config);

  // Answers the next `times` lines equal to `command` (any line when empty) with
  // `fault`, as SimCommDevice does; kSilence and kEcho spoil the answer of a
  // command that is still carried out, the others replace it.
  void Inject(CommFault fault, std::string_view command = {}, int times = kAlways);
  void InjectReply(std::string_view bytes, std::string_view command = {}, int times = kAlways);
  void ClearFaults() { rules_.Clear(); }

  // Command lines in order, with their "\r"; in "term" mode the module's own
  // lines ("+++", "ATHP\r", ...).
  const std::vector<std::string>& Received() const { return received_; }
  int Count(std::string_view item) const;
  void ClearReceived() { received_.clear(); }

  // The answer to one whole command line (its "\r" included), faults applied;
  // `newBaud` receives a rate change (0: none). For the radio link.
  std::string AnswerLine(const std::string& line, uint32_t* newBaud);

 private:
  struct Features;

  std::string NormalAnswer(const std::string& line, uint32_t* newBaud);
  std::string OldFirmwareAnswer(const std::string& line);
  std::string Get(const std::string& key, const Features& f);
  std::string Set(const std::string& key, const std::string& value, const Features& f);
  std::string RadioGet(const std::string& key);
  std::string RadioSet(const std::string& key, const std::string& value);
  std::string ShowPage() const;
  Features Known() const;

  LoggerConfig config_;
  std::optional<SimRadioModule> radio_;
  bool term_ = false;  // old firmware: the line passes through to the radio module
  std::string line_;
  CommFaultRules rules_;
  std::vector<std::string> received_;
};

}  // namespace kivo::sim
