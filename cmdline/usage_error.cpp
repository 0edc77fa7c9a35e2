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

// The option name a CLI11 message starts with ("--port: ..."), if it does.
std::string LeadingOption(const std::string& message) {
  const std::size_t colon = message.find(':');
  if (colon == std::string::npos || message.rfind("-", 0) != 0) return std::string();
  return message.substr(0, colon);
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

std::string UsageErrorText(const CLI::App& root, const CLI::ParseError& error) {
  const CLI::App& command = ReachedCommand(root);
  const std::string path = CommandPath(root, command);
  const std::string where = path.empty() ? std::string() : " for " + path;
  const std::string message = error.what();

  // An unknown option is told first, whatever else went wrong: a required option
  // that seems missing is often the one that was mistyped.
  const std::vector<std::string> left = command.remaining();
  const std::vector<std::string> commands = CommandNames(command);
  // A word where a command belongs is the unknown command.
  if (!commands.empty() && !left.empty() && left.front().rfind("-", 0) != 0) {
    return WithSuggestion("unknown command " + Quoted(left.front()) + where,
                          NearestWord(left.front(), commands));
  }
  const bool unknownOption = std::any_of(left.begin(), left.end(), [](const std::string& a) {
    return a.rfind("-", 0) == 0;
  });
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr || unknownOption) {
    std::vector<std::string> extras = left;
    // An unknown option is the likelier mistake than the value CLI11 left after it.
    auto option = std::find_if(extras.begin(), extras.end(),
                               [](const std::string& a) { return a.rfind("-", 0) == 0; });
    if (option != extras.end()) {
      const std::string typed = option->substr(0, option->find('='));
      return WithSuggestion("unknown option " + Quoted(typed) + where,
                            NearestWord(typed, OptionNames(command)));
    }
    if (!extras.empty()) {
      return "unexpected argument " + Quoted(extras.front()) + where;
    }
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
      message.rfind("A subcommand", 0) == 0) {
    std::string list;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i];
    }
    return path.empty() ? "no command given (one of " + list + ")"
                        : path + " needs one of " + list;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::string name = LeadingOption(message);
    if (!name.empty() && message.find("missing") != std::string::npos) {
      return name + " needs a value";
    }
    if (!name.empty()) return name + " can be given only once" + where;
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    const std::size_t at = message.find(" excludes ");
    if (at != std::string::npos) {
      return message.substr(0, at) + " and " + message.substr(at + 10) +
             " cannot be used together";
    }
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    const std::size_t at = message.find(" is required");
    if (at != std::string::npos) {
      const std::string name = message.substr(0, at);
      const CLI::Option* option = command.get_option_no_throw(name);
      const std::string value = option != nullptr && option->get_expected_min() > 0 &&
                                        name.rfind("-", 0) == 0
                                    ? " " + option->get_type_name()
                                    : std::string();
      const std::string what = option != nullptr && name.rfind("-", 0) != 0
                                   ? " (" + option->get_description() + ")"
                                   : std::string();
      return (path.empty() ? name : path + " needs " + name) + value + what;
    }
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
    // "--target: needs a whole number ..." reads as one sentence without the colon.
    const std::string name = LeadingOption(message);
    if (!name.empty() && message.compare(name.size(), 8, ": needs ") == 0) {
      return name + message.substr(name.size() + 1);
    }
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    // "Could not convert: --target = x"
    const std::size_t colon = message.find(": ");
    const std::size_t equals = message.find(" = ");
    if (colon != std::string::npos && equals != std::string::npos && equals > colon) {
      return message.substr(colon + 2, equals - colon - 2) + " needs a number, not " +
             Quoted(message.substr(equals + 3));
    }
  }
  return message;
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
