/*
 * Simulates a communication device: each byte from the host passes through a mode machine. At the
 * prompt bytes gather into "\r"-ended lines, which NormalAnswer answers and the fault rules may
 * reshape in OnLine. In pass-through bytes gather up to "!" and go to the SdiBus. In the bridge,
 * runs of raw bytes go to the bus's loader, and OnControl switches between modes. Before acting,
 * each item is shown to the tap, which may power-cycle the device. Every handler snapshots
 * powerCycles_ before that call and compares it afterwards, so an item the cycle cut off is
 * neither recorded nor carried out.
 */
#include "sim/sim_comm_device.h"

#include <algorithm>
#include <cstdio>

namespace kivo::sim {
namespace {

// Canned answers for the kLoaderActive and kLoaderWaiting faults; OnLine writes them instead of
// the prompt answer and cancels any baud change.
constexpr char kLoaderActiveReply[] = "+BSL\r";
constexpr char kLoaderWaitingReply[] = "$";


// The four bytes that switch modes or break the bus; in the bridge and between pass-through
// commands they are never data.
bool IsControl(char c) {
  return c == '[' || c == ']' || c == '`' || c == '|';
}

// The loader's answers go straight to the host; its rate is not the line's.
class BridgeSink : public ReplySink {
 public:
  explicit BridgeSink(ReplySink& out) : out_(out) {}
  void Write(std::string_view bytes) override { out_.Write(bytes); }
  void Pause(uint32_t ms) override { out_.Pause(ms); }
  // Swallowed, so a rate change by the loader never reaches the line's pacing.
  void SetBaud(uint32_t) override {}

 private:
  ReplySink& out_;
};

}  // namespace

// For example, version "2.10" gives "QK 2.10" for "get -ver\r" and "2.10" on the show page.
CommDeviceConfig PravikConfig(std::string_view version, char hardwareRevision,
                              std::string_view battery) {
  CommDeviceConfig config;
  config.versionText = "QK " + std::string(version);
  config.hardwareRevision = hardwareRevision;
  config.battery = battery;
  config.name = "PRAVIK";
  config.showVersion = version;
  return config;
}

CommDeviceConfig SorvelConfig(std::string_view version) {
  CommDeviceConfig config;
  config.versionText = "QSD " + std::string(version);
  config.name = "SORVEL";
  config.showVersion = version;
  return config;
}

// The show version is the text after the first blank: "XYZ 1.00" gives "1.00", and text without a
// blank gives an empty one; the name keeps its default.
CommDeviceConfig OtherDeviceConfig(std::string_view versionText) {
  CommDeviceConfig config;
  config.versionText = versionText;
  const std::size_t blank = config.versionText.find(' ');
  config.showVersion = blank == std::string::npos ? "" : config.versionText.substr(blank + 1);
  return config;
}

// With answersVersion false, "get -ver\r" gets ERROR whatever the text. With canChangeBaud false,
// every baud code is refused. The show page reports 3 resets.
CommDeviceConfig OldLoggerConfig(std::string_view version, std::string_view name) {
  CommDeviceConfig config;
  config.versionText.clear();
  config.answersVersion = false;
  config.canChangeBaud = false;
  config.name = name;
  config.showVersion = version;
  config.resets = 3;
  return config;
}

const char* CommDeviceModeName(CommDeviceMode mode) {
  switch (mode) {
    case CommDeviceMode::kPrompt:
      return "prompt";
    case CommDeviceMode::kPassThrough:
      return "pass-through";
    case CommDeviceMode::kLoaderBridge:
      return "bridge";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// A null bus falls back to the member emptyBus_, so bus_ is never null and no call through it
// needs a check.
SimCommDevice::SimCommDevice(CommDeviceConfig config, SdiBus* bus)
    : config_(std::move(config)), bus_(bus != nullptr ? bus : &emptyBus_) {}

void SimCommDevice::AttachBus(SdiBus* bus) {
  bus_ = bus != nullptr ? bus : &emptyBus_;
}

// Drops half-received lines and commands so bytes from the previous mode cannot complete in the
// new one.
void SimCommDevice::SetMode(CommDeviceMode mode) {
  mode_ = mode;
  line_.clear();
  sdiCommand_.clear();
}

// The counter change makes any OnHostBytes call in progress drop the rest of its bytes. The
// kBabble and kStopReading effects end here, but rules_ is left as it is.
void SimCommDevice::PowerCycle() {
  ++powerCycles_;
  babbling_ = false;
  takesBytes_ = true;
  SetMode(CommDeviceMode::kPrompt);
  baud_ = 9600;
  bus_->PowerCycle();
}

void SimCommDevice::Inject(CommFault fault, std::string_view command, int times) {
  rules_.Add(fault, command, times);
}

void SimCommDevice::InjectReply(std::string_view bytes, std::string_view command, int times) {
  rules_.AddReply(bytes, command, times);
}

// Exact equality, so "get -ver" without its "\r" never matches a recorded line.
int SimCommDevice::Count(std::string_view item) const {
  return static_cast<int>(std::count(received_.begin(), received_.end(), item));
}

// One "x" per tick; PtyServer ticks only while TickMs() is non-zero, that is while babbling_ is
// set.
void SimCommDevice::OnTick(ReplySink& out) {
  if (babbling_) out.Write("x");
}

void SimCommDevice::OnHostBytes(std::string_view bytes, ReplySink& out) {
  // A power cycle on the way (a tap's doing) ends the write: what followed it was
  // sent to a device that was off.
  const int powerCycles = powerCycles_;
  std::size_t i = 0;
  // A kStopReading fault clears takesBytes_ and so also ends the loop, dropping the rest of the
  // write.
  while (i < bytes.size() && powerCycles_ == powerCycles && takesBytes_) {
    // For example "AB`C" in the bridge hands "AB" to the loader in one call, then "`" returns to
    // the prompt, where "C" starts a new line.
    if (mode_ == CommDeviceMode::kLoaderBridge) {
      // Raw bytes up to the next control character go to the loader in one piece.
      std::size_t end = i;
      while (end < bytes.size() && !IsControl(bytes[end])) ++end;
      if (end > i) Bridge(bytes.substr(i, end - i), out);
      i = end;
      // Checked again because Bridge ran in between.
      if (i < bytes.size() && powerCycles_ == powerCycles) OnControl(bytes[i++], out);
      continue;
    }
    const char c = bytes[i++];
    if (mode_ == CommDeviceMode::kPrompt) {
      OnPromptByte(c, out);
    } else {
      OnPassThroughByte(c, out);
    }
  }
  // After a power cycle the sink learns the reset rate of 9600, so pacing matches the device.
  if (powerCycles_ != powerCycles) out.SetBaud(baud_);
}

void SimCommDevice::OnControl(char c, ReplySink& out) {
  const int powerCycles = powerCycles_;
  if (tap_ != nullptr) tap_->Before(TapItem::kControl, std::string_view(&c, 1), out);
  // A tap that power-cycled the device swallows the control character: it is not recorded, and the
  // fresh prompt mode stays.
  if (powerCycles_ != powerCycles) return;
  received_.emplace_back(1, c);
  switch (c) {
    case '[':
      mode_ = CommDeviceMode::kPassThrough;
      break;
    case ']':
      mode_ = CommDeviceMode::kLoaderBridge;
      break;
    case '`':
      mode_ = CommDeviceMode::kPrompt;
      break;
    case '|':
      // At the prompt a break is ignored.
      if (mode_ != CommDeviceMode::kPrompt) bus_->Break();
      break;
  }
  // Any control character, even one that changes nothing, discards the partial line or command.
  line_.clear();
  sdiCommand_.clear();
}

void SimCommDevice::OnPromptByte(char c, ReplySink& out) {
  if (IsControl(c)) {
    OnControl(c, out);
    return;
  }
  // Bytes past kMaxCommandLine are dropped, yet a "\r" still completes the line.
  if (line_.size() < kMaxCommandLine) line_.push_back(c);
  if (c != '\r') return;
  std::string line;
  // The swap empties line_ before the tap runs, so the next line starts clean whatever the tap
  // does.
  line.swap(line_);
  const int powerCycles = powerCycles_;
  if (tap_ != nullptr) {
    // The tap sees the line without its trailing "\r".
    tap_->Before(TapItem::kDeviceLine, std::string_view(line).substr(0, line.size() - 1), out);
  }
  if (powerCycles_ != powerCycles) return;
  received_.push_back(line);
  OnLine(line, out);
}

void SimCommDevice::OnPassThroughByte(char c, ReplySink& out) {
  // Inside a command the control characters are data: a sensor type code such as
  // "]" (93) travels as "?X9 ]!".
  if (IsControl(c) && sdiCommand_.empty()) {
    OnControl(c, out);
    return;
  }
  // Only the first byte of a command can be a control character; later ones are stored as data.
  if (sdiCommand_.size() < kMaxCommandLine) sdiCommand_.push_back(c);
  if (c != '!') return;
  std::string command;
  command.swap(sdiCommand_);
  const int powerCycles = powerCycles_;
  const TapVerdict verdict =
      tap_ != nullptr ? tap_->Before(TapItem::kSdiCommand, command, out) : TapVerdict::kCarryOut;
  if (powerCycles_ != powerCycles) return;
  // Recorded even when the tap reports it lost, so tests can see the host sent it.
  received_.push_back(command);
  if (verdict == TapVerdict::kLost) return;  // the sensor was off when it came
  const std::string answer = bus_->Command(command);
  if (!answer.empty()) out.Write(answer);
}

// With no loader the bytes are dropped; otherwise the loader answers through BridgeSink straight
// onto the line.
void SimCommDevice::Bridge(std::string_view bytes, ReplySink& out) {
  SimEndpoint* loader = bus_->Loader();
  if (loader == nullptr) return;
  BridgeSink sink(out);
  loader->OnHostBytes(bytes, sink);
}

void SimCommDevice::OnLine(const std::string& line, ReplySink& out) {
  uint32_t newBaud = 0;
  // The normal answer comes first, so rules that only spoil it still keep its baud change.
  std::string answer = NormalAnswer(line, &newBaud);
  if (std::optional<CommFaultRules::Rule> rule = rules_.Take(line)) {
    // A raw reply replaces the answer and cancels any baud change.
    if (rule->raw) {
      answer = rule->bytes;
      newBaud = 0;
    } else {
      // SharedFaultAnswer handles the faults common to devices and may itself change newBaud; only
      // the faults it declines reach the switch.
      if (std::optional<std::string> spoilt =
              SharedFaultAnswer(rule->fault, line, answer, &newBaud)) {
        answer = *spoilt;
      } else {
        switch (rule->fault) {
          case CommFault::kLoaderActive:
            answer = kLoaderActiveReply;
            newBaud = 0;
            break;
          case CommFault::kLoaderWaiting:
            answer = kLoaderWaitingReply;
            newBaud = 0;
            break;
          case CommFault::kBabble:
            answer.clear();
            newBaud = 0;
            babbling_ = true;
            break;
          case CommFault::kStopReading:
            answer.clear();
            newBaud = 0;
            takesBytes_ = false;
            break;
          case CommFault::kLastMoment:
            // The device stalls, then still gives its normal answer.
            out.Pause(config_.lastMomentMs);
            break;
          default:
            break;
        }
      }
    }
  }
  if (!answer.empty()) out.Write(answer);
  // The rate is reported after the answer is written, so the "OK" leaves at the old rate.
  if (newBaud != 0) {
    baud_ = newBaud;
    out.SetBaud(newBaud);
  }
}

// Every match is exact and includes the "\r"; extra spaces or letter case give ERROR.
std::string SimCommDevice::NormalAnswer(const std::string& line, uint32_t* newBaud) const {
  *newBaud = 0;
  if (line == "\r") return "\r>";
  if (line == "get -ver\r") {
    return config_.answersVersion ? PromptAnswer(config_.versionText) : PromptAnswer("ERROR");
  }
  if (line == "get -hver\r") {
    return config_.hardwareRevision != 0 ? PromptAnswer(std::string(1, config_.hardwareRevision))
                                         : PromptAnswer("ERROR");
  }
  if (line == "get -batt\r") {
    return !config_.battery.empty() ? PromptAnswer(config_.battery) : PromptAnswer("ERROR");
  }
  if (line == "show\r") return ShowPage();
  if (line == "logout\r") return PromptAnswer("OK");
  int code = -1;
  char end = 0;
  // "%d%c" with end == '\r' accepts "set -baud 2\r" as code 2. "set -baud 2x\r" fails because end
  // is 'x'.
  if (std::sscanf(line.c_str(), "set -baud %d%c", &code, &end) == 2 && end == '\r') {
    // Negative codes and codes at or past the table's size are refused, as is every code on a
    // device that cannot change its rate.
    if (!config_.canChangeBaud || code < 0 || code >= static_cast<int>(std::size(kBaudByCode))) {
      return PromptAnswer("ERROR");
    }
    *newBaud = kBaudByCode[code];
    return PromptAnswer("OK");
  }
  return PromptAnswer("ERROR");
}

std::string SimCommDevice::ShowPage() const {
  char page[256];
  // The fields are separated by "\r"; the 256-byte buffer cuts off very long names or versions.
  std::snprintf(page, sizeof page, "ID: %s\rVersion: %s\rRadio: %d\rWake: %d\rResets: %d",
                config_.name.c_str(), config_.showVersion.c_str(), config_.radioMode,
                config_.wakeInterval, config_.resets);
  return PromptAnswer(page);
}

}  // namespace kivo::sim
