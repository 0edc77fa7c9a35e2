/*
 * Holds the fault rules and the fault answers that the simulated devices apply to a command line's
 * answer. Rules are matched first-found in the order added. A rule with a positive count is erased
 * when its last use is taken. SharedFaultAnswer deals with the faults that look the same on every
 * device and returns nothing for the rest, which the device plays out itself.
 */
#include "sim/comm_faults.h"

namespace kivo::sim {

std::string PromptAnswer(std::string_view text) {
  return "\r" + std::string(text) + "\r>";
}

void CommFaultRules::Add(CommFault fault, std::string_view command, int times) {
  rules_.push_back(Rule{std::string(command), false, fault, {}, times});
}

void CommFaultRules::AddReply(std::string_view bytes, std::string_view command, int times) {
  rules_.push_back(Rule{std::string(command), true, CommFault::kError, std::string(bytes), times});
}

std::optional<CommFaultRules::Rule> CommFaultRules::Take(const std::string& line) {
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (!it->command.empty() && it->command != line) continue;
    // The rule is copied before any erase, because erase invalidates the iterator.
    Rule rule = *it;
    if (it->times > 0 && --it->times == 0) rules_.erase(it);
    return rule;
  }
  return std::nullopt;
}

std::optional<std::string> SharedFaultAnswer(CommFault fault, const std::string& line,
                                             const std::string& answer, uint32_t* newBaud) {
  switch (fault) {
    // These spoil the answer only: the command is still carried out.
    case CommFault::kEcho:
      return line + answer;
    case CommFault::kSilence:
      return std::string();
    case CommFault::kNoTerminator:
      return !answer.empty() && answer.back() == '>' ? answer.substr(0, answer.size() - 1)
                                                     : answer;
    default:
      break;
  }
  std::optional<std::string> replaced;
  switch (fault) {
    case CommFault::kError:
      replaced = PromptAnswer("ERROR");
      break;
    case CommFault::kQuestion:
      replaced = PromptAnswer("?");
      break;
    case CommFault::kEmptyAnswer:
      replaced = PromptAnswer("");
      break;
    case CommFault::kBarePrompt:
      replaced = ">";
      break;
    case CommFault::kBareReturn:
      replaced = "\r";
      break;
    default:
      return std::nullopt;
  }
  *newBaud = 0;
  return replaced;
}

}  // namespace kivo::sim
