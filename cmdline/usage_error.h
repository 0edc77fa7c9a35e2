// A command line CLI11 refused, told in one plain sentence: what was wrong, the right
// spelling when a word was mistyped, and where the options are listed.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace kivo::cmdline {

// The word of `candidates` nearest to `typed` (a transposed, missing, extra or wrong
// letter or two, or a prefix of exactly one candidate); empty when none is near.
std::string NearestWord(const std::string& typed, const std::vector<std::string>& candidates);

// The deepest subcommand the parse reached ("update", then "settings read"); `root`
// itself when none.
const CLI::App& ReachedCommand(const CLI::App& root);

// The command's name as typed after the program's ("settings read"); empty for `root`.
std::string CommandPath(const CLI::App& root, const CLI::App& command);

// What was wrong, in one sentence without the program's name:
// 'unknown option "--fimware" for update; did you mean --firmware?'. `arguments` are
// those parsed (without the program's name), in their order.
std::string UsageErrorText(const CLI::App& root, const CLI::ParseError& error,
                           const std::vector<std::string>& arguments);

// The help of `command`, its usage line naming the program and the command in full.
std::string CommandHelp(const CLI::App& root, const CLI::App& command);

// "Run 'PROGRAM COMMAND --help' for the options." (for the commands, at the top).
std::string HelpHint(const CLI::App& root, const CLI::App& command);

// The value checks the programs' options share, each with a message that names
// what the option needs. A number within [low, high]:
CLI::Validator WholeNumber(long long low, long long high);

}  // namespace kivo::cmdline
