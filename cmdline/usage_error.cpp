#include "cmdline/usage_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kivo::cmdline {
namespace {

// Edits (insert, delete, replace, swap two neighbours) from `a` to `b`.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

std::string Stripped(const std::string& word) {
  std::size_t dashes = 0;
  while (dashes < word.size() && word[dashes] == '-') ++dashes;
  return word.substr(dashes);
}

// Every long name of the command's options ("--port"), and its subcommands' names.
std::vector<std::string> OptionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

std::vector<std::string> CommandNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  return names;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string WithSuggestion(std::string text, const std::string& nearest) {
  if (!nearest.empty()) text += "; did you mean " + nearest + "?";
  return text;
}

// An option as a user spells it: its first long name ("--port"), else its short one.
std::string Spelled(const CLI::Option& option) {
  if (!option.get_lnames().empty()) return "--" + option.get_lnames().front();
  if (!option.get_snames().empty()) return "-" + option.get_snames().front();
  return option.get_name();
}

// The first option of `command` in `arguments` that takes a value but was given none:
// it ends the line, or another option follows it.
std::string OptionWithoutValue(const CLI::App& command, const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word.rfind("-", 0) != 0 || word.find('=') != std::string::npos) continue;
    const CLI::Option* option = command.get_option_no_throw(word);
    if (option == nullptr || option->get_expected_min() == 0) continue;
    const bool last = i + 1 == arguments.size();
    if (last || command.get_option_no_throw(arguments[i + 1]) != nullptr) return Spelled(*option);
  }
  return std::string();
}

// What the option's own checks say of `value`; empty when they take it.
std::string Refusal(const CLI::Option& option, std::string value) {
  for (int i = 0;; ++i) {
    const CLI::Validator* check = nullptr;
    try {
      // CLI11 hands out an option's checks only through a non-const accessor; they
      // are only run on a copy of the value here.
      check = const_cast<CLI::Option&>(option).get_validator(i);
    } catch (const CLI::Error&) {
      return std::string();  // no more checks
    }
    if (check == nullptr) return std::string();
    std::string copy = value;
    const std::string said = (*check)(copy);
    if (!said.empty()) return said;
  }
}

bool Numeric(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  return type == "INT" || type == "UINT" || type == "FLOAT" || type == "NUMBER";
}

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  std::strtod(text.c_str(), &end);
  return *end == '\0' && errno != ERANGE;
}

}  // namespace

std::string NearestWord(const std::string& typed, const std::vector<std::string>& candidates) {
  const std::string bare = Stripped(typed);
  if (bare.empty()) return std::string();
  std::string best;
  std::size_t bestDistance = 0;
  std::vector<std::string> prefixed;
  for (const std::string& candidate : candidates) {
    const std::string name = Stripped(candidate);
    if (name == bare) return candidate;
    if (name.rfind(bare, 0) == 0) prefixed.push_back(candidate);
    const std::size_t distance = EditDistance(bare, name);
    // Near enough: one edit in a short word, two in a longer one.
    const std::size_t allowed = std::min<std::size_t>(2, std::max<std::size_t>(1, name.size() / 4));
    if (distance <= allowed && (best.empty() || distance < bestDistance)) {
      best = candidate;
      bestDistance = distance;
    }
  }
  if (!best.empty()) return best;
  return prefixed.size() == 1 ? prefixed.front() : std::string();
}

const CLI::App& ReachedCommand(const CLI::App& root) {
  const CLI::App* command = &root;
  for (;;) {
    const auto parsed = command->get_subcommands();
    if (parsed.empty()) return *command;
    command = parsed.front();
  }
}

std::string CommandPath(const CLI::App& root, const CLI::App& command) {
  std::string path;
  for (const CLI::App* at = &command; at != nullptr && at != &root; at = at->get_parent()) {
    path = at->get_name() + (path.empty() ? "" : " " + path);
  }
  return path;
}

std::string CommandHelp(const CLI::App& root, const CLI::App& command) {
  if (&command == &root) return root.help();
  const std::string path = CommandPath(root, command);
  const std::size_t last = path.rfind(' ');
  return command.help(root.get_name() + (last == std::string::npos ? "" : " " + path.substr(0, last)));
}

std::string HelpHint(const CLI::App& root, const CLI::App& command) {
  const std::string path = CommandPath(root, command);
  if (path.empty()) return "Run '" + root.get_name() + " --help' for the options.";
  return "Run '" + root.get_name() + " " + path + " --help' for the options.";
}

std::string UsageErrorText(const CLI::App& root, const CLI::ParseError& error,
                           const std::vector<std::string>& arguments) {
  // Only the error's kind is read from CLI11; what went wrong is read from the state
  // the parse left (the options given, what is left over) and from the arguments,
  // never from CLI11's wording.
  const CLI::App& command = ReachedCommand(root);
  const std::string path = CommandPath(root, command);
  const std::string where = path.empty() ? std::string() : " for " + path;

  // An unknown option is told first, whatever else went wrong: a required option
  // that seems missing is often the one that was mistyped.
  const std::vector<std::string> left = command.remaining();
  const std::vector<std::string> commands = CommandNames(command);
  // A word where a command belongs is the unknown command.
  if (!commands.empty() && !left.empty() && left.front().rfind("-", 0) != 0) {
    return WithSuggestion("unknown command " + Quoted(left.front()) + where,
                          NearestWord(left.front(), commands));
  }
  const auto option = std::find_if(left.begin(), left.end(),
                                   [](const std::string& a) { return a.rfind("-", 0) == 0; });
  if (option != left.end()) {
    const std::string typed = option->substr(0, option->find('='));
    return WithSuggestion("unknown option " + Quoted(typed) + where,
                          NearestWord(typed, OptionNames(command)));
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !left.empty()) {
    return "unexpected argument " + Quoted(left.front()) + where;
  }

  const std::vector<const CLI::Option*> options = command.get_options();
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    if (command.get_require_subcommand_min() > 0 && command.get_subcommands().empty()) {
      std::string list;
      for (std::size_t i = 0; i < commands.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i];
      }
      return path.empty() ? "no command given (one of " + list + ")"
                          : path + " needs one of " + list;
    }
    for (const CLI::Option* missing : options) {
      if (!missing->get_required() || missing->count() > 0) continue;
      const bool positional = missing->get_lnames().empty() && missing->get_snames().empty();
      const std::string name = positional ? missing->get_name() : Spelled(*missing);
      const std::string value =
          !positional && missing->get_expected_min() > 0 ? " " + missing->get_type_name() : "";
      const std::string what = positional ? " (" + missing->get_description() + ")" : "";
      return (path.empty() ? name : path + " needs " + name) + value + what;
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    for (const CLI::Option* given : options) {
      if (given->get_expected_max() > 0 &&
          static_cast<int>(given->results().size()) > given->get_expected_max()) {
        return Spelled(*given) + " can be given only once" + where;
      }
    }
    const std::string name = OptionWithoutValue(command, arguments);
    if (!name.empty()) return name + " needs a value";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    for (const CLI::Option* given : options) {
      if (given->count() == 0) continue;
      for (const CLI::Option* other : given->get_excludes()) {
        if (other->count() > 0) {
          return Spelled(*given) + " and " + Spelled(*other) + " cannot be used together";
        }
      }
    }
  }
  if (dynamic_cast<const CLI::RequiresError*>(&error) != nullptr) {
    for (const CLI::Option* given : options) {
      if (given->count() == 0) continue;
      for (const CLI::Option* needed : given->get_needs()) {
        if (needed->count() == 0) return Spelled(*given) + " needs " + Spelled(*needed) + where;
      }
    }
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    // The option whose value its own check refuses, with the check's words.
    for (const CLI::Option* given : options) {
      for (const std::string& value : given->results()) {
        const std::string refusal = Refusal(*given, value);
        if (!refusal.empty()) return Spelled(*given) + " " + refusal;
      }
    }
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    for (const CLI::Option* given : options) {
      if (given->count() == 0 || !Numeric(*given)) continue;
      for (const std::string& value : given->results()) {
        if (!IsNumber(value)) {
          return Spelled(*given) + " needs a number, not " + Quoted(value);
        }
      }
    }
  }
  // A kind of mistake not told above: CLI11's own sentence.
  return error.what();
}

CLI::Validator WholeNumber(long long low, long long high) {
  return CLI::Validator(
      [low, high](std::string& text) -> std::string {
        errno = 0;
        char* end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno == ERANGE) {
          return "needs a whole number, not " + Quoted(text);
        }
        if (value < low || value > high) {
          return "needs a number from " + std::to_string(low) + " to " + std::to_string(high) +
                 ", not " + text;
        }
        return std::string();
      },
      "");
}

}  // namespace kivo::cmdline
