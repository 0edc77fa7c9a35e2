// What the simulated communication device and the simulated loggers share at their
// command prompt: the answer's frame, the rate codes of "baud", and the faults a
// test or a command-line option puts in place of an answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::sim {

// What a faulty device or line does to a command line's answer.
enum class CommFault {
  kEcho,           // the line comes back as sent, ahead of the normal answer
  kError,          // "\rERROR\r>"
  kQuestion,       // "\r?\r>"
  kEmptyAnswer,    // "\r\r>"
  kSilence,        // nothing at all
  kBarePrompt,     // ">" alone
  kBareReturn,     // "\r" alone
  kNoTerminator,   // the normal answer without its closing ">"
  kLoaderActive,   // the sensor's loader answers in the device's place: "+BSL\r"
  kLoaderWaiting,  // the sensor's loader waiting for a connection: "$"
  kBabble,  // no answer; one "x" every babbleIntervalMs, never a terminator (till a power cycle)
  kStopReading,  // no answer; no more bytes taken off the line (till a power cycle)
  kLastMoment,   // the normal answer, held back lastMomentMs first
};

// "\r" + text + "\r>": how a device at its prompt answers a command.
std::string PromptAnswer(std::string_view text);

// The line rates that "baud <code>" selects.
inline constexpr uint32_t kBaudByCode[] = {9600, 19200, 38400, 57600, 115200, 230400, 460800};

// The longest command line a simulated device keeps; the rest of a longer one is dropped.
inline constexpr std::size_t kMaxCommandLine = 4096;

// Faults waiting for their command lines, consulted in the order given.
class CommFaultRules {
 public:
  struct Rule {
    std::string command;  // empty: any line
    bool raw;             // answer with `bytes` exactly
    CommFault fault;
    std::string bytes;
    int times;  // how many lines it still takes; negative: every one from now on
  };

  void Add(CommFault fault, std::string_view command, int times);
  void AddReply(std::string_view bytes, std::string_view command, int times);
  void Clear() { rules_.clear(); }
  // The first rule for `line`, used up once.
  std::optional<Rule> Take(const std::string& line);

 private:
  std::vector<Rule> rules_;
};

// The answer under one of the faults every device shows the same way (echo,
// silence, a missing terminator, "ERROR", "?", an empty answer, a bare prompt or
// return), given the normal `answer` to `line`. `newBaud` is cleared when the fault
// replaces the command. Nothing for the faults a device plays out itself.
std::optional<std::string> SharedFaultAnswer(CommFault fault, const std::string& line,
                                             const std::string& answer, uint32_t* newBaud);

}  // namespace kivo::sim
