/*
 * Simulates the path from the host's module over the air to one logger. OnHostBytes cuts host
 * bytes into lines. "+++" and lines arriving while the host module is in command mode go to that
 * module; the others are recorded and passed to OnLine. OnLine answers only when Heard finds both
 * modules on the same channel and sub-channel, and it keeps the sleep and login state.
 */
#include "sim/sim_radio_link.h"

#include <algorithm>

namespace kivo::sim {
namespace {

constexpr std::size_t kMaxLine = 4096;

// Copies only the tuning; the version keeps its default.
RadioModuleConfig TunedTo(SimLogger& logger) {
  RadioModuleConfig config;
  config.channel = 0;
  config.subChannel = 0;
  if (SimRadioModule* radio = logger.Radio()) {
    config.channel = radio->Config().channel;
    config.subChannel = radio->Config().subChannel;
  }
  return config;
}

}  // namespace

SimRadioLink::SimRadioLink(SimLogger& logger) : logger_(logger), module_(TunedTo(logger)) {}

void SimRadioLink::SetAsleep(bool asleep) {
  asleep_ = asleep;
  // Either way the count of wake returns starts again from zero.
  wakeReturns_ = 0;
  if (asleep) loggedIn_ = false;
}

int SimRadioLink::Count(std::string_view item) const {
  return static_cast<int>(std::count(received_.begin(), received_.end(), item));
}

bool SimRadioLink::Heard() const {
  SimRadioModule* radio = logger_.Radio();
  return radio != nullptr && radio->Config().channel == module_.Config().channel &&
         radio->Config().subChannel == module_.Config().subChannel;
}

void SimRadioLink::OnHostBytes(std::string_view bytes, ReplySink& out) {
  for (char c : bytes) {
    if (line_.size() < kMaxLine) line_.push_back(c);
    if (line_ != "+++" && c != '\r') continue;
    std::string line;
    line.swap(line_);
    std::string answer;
    if (line == "+++" || module_.CommandMode()) {
      answer = module_.OnBytes(line, &received_);
    } else {
      received_.push_back(line);
      answer = OnLine(line);
    }
    if (!answer.empty()) out.Write(answer);
  }
}

std::string SimRadioLink::OnLine(const std::string& line) {
  if (!Heard()) return {};
  if (asleep_) {
    // Only heard lines count: the twentieth bare return wakes the logger, which is still logged
    // out, and that return gets no answer.
    if (line == "\r" && ++wakeReturns_ >= kWakeReturns) SetAsleep(false);
    return {};
  }
  const std::string& name = logger_.Config().name;
  if (!loggedIn_) {
    if (line == "query\r") return name + "\r";
    if (line == "login " + name + "\r" || line == "login\r") {
      loggedIn_ = true;
      return "\rOK\r>";
    }
    return {};
  }
  if (line == "logout\r") {
    SetAsleep(true);
    return {};
  }
  uint32_t ignoredBaud = 0;  // the air has no line rate to change
  return logger_.AnswerLine(line, &ignoredBaud);
}

}  // namespace kivo::sim
