// A radio link, simulated: the line ends in the host's own Vb7 module (see
// SimRadioModule: "+++" and AT commands), and over the air one logger listens on
// its module's channel and sub-channel. While the two modules' channels differ,
// nothing is heard.
//
// Before a login the logger answers only
//   "query\r"       -> its name + "\r"
//   "login NAME\r"  -> "\rOK\r>" when NAME is its name ("login\r": whoever listens)
// After it, every line goes to the logger's prompt (SimLogger::AnswerLine), except
//   "logout\r"      -> nothing; the logger goes to sleep.
// A sleeping logger answers nothing until it has heard 20 bare carriage returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_endpoint.h"
#include "sim/sim_logger.h"
#include "sim/sim_radio.h"

namespace kivo::sim {

class SimRadioLink : public SimEndpoint {
 public:
  static constexpr int kWakeReturns = 20;

  // The host's module starts on the logger's channel (channel 0 without a module).
  explicit SimRadioLink(SimLogger& logger);

  void OnHostBytes(std::string_view bytes, ReplySink& out) override;

  SimRadioModule& HostModule() { return module_; }
  bool LoggedIn() const { return loggedIn_; }
  bool Asleep() const { return asleep_; }
  void SetAsleep(bool asleep);
  // Lines in order, those for the host's module included ("+++", "ATHP3\r").
  const std::vector<std::string>& Received() const { return received_; }
  int Count(std::string_view item) const;
  void ClearReceived() { received_.clear(); }

 private:
  bool Heard() const;
  std::string OnLine(const std::string& line);

  SimLogger& logger_;
  SimRadioModule module_;
  bool loggedIn_ = false;
  bool asleep_ = false;
  int wakeReturns_ = 0;
  std::string line_;
  std::vector<std::string> received_;
};

}  // namespace kivo::sim
