/*
 * Describes kivobsl-cli's commands and options to CLI11, parses argv into a CliOptions, and checks
 * what the option table alone does not. Describe binds each option straight to a CliOptions field,
 * attaches validators such as TargetCode, which looks codes up in the sorted TargetCodes list, and
 * Seconds, and sets the footers. ParseCliOptions then maps "help", runs the parse, turns help,
 * version and parse errors into an exit status, and fills command, action and targetGiven from the
 * command reached. RefuseCommandLine prints later usage errors in the same two-line form, ending
 * in kExitUsage.
 */
#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>

#include "app/sensor_items.h"
#include "cli/exit_status.h"
#include "cmdline/usage_error.h"
#include "protocol/instrument_identity.h"

namespace kivo::cli {

std::vector<uint32_t> TargetCodes() {
  // Starts from the target table's codes; the loop adds a menu code only when it is not already
  // present, so a code in both lists appears once.
  std::vector<uint32_t> codes = TargetSensorCodes();
  // The window's sensor menu also offers codes the target table has no row of its own
  // for (a newer-version check path at least); the updater takes them as the window does.
  for (const SensorMenuItem& item : SensorMenuItems()) {
    const auto code = static_cast<uint32_t>(item.code);
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  // Sorted ascending because TargetCode's validator looks codes up with binary_search, which needs
  // sorted input.
  std::sort(codes.begin(), codes.end());
  return codes;
}

namespace {

const char* const kProgram = "kivobsl-cli";

const char* const kUpdateFooter =
    "PORT is a device path (/dev/ttyUSB0) or a name under /dev/ (ttyUSB0); more than one\n"
    "--port, or --ports-from, updates every port at once.\n"
    "CODE is a sensor type code such as 92 or 261 ('kivobsl-cli targets' lists them).\n"
    "Without a terminal and without --yes or --no, every question is answered Cancel.\n"
    "Saved settings go back without a question only into the sensor that reports their\n"
    "serial number; for a sensor that cannot tell it, answer the question, pass --yes,\n"
    "or name the file with --from.\n"
    "Exit status: 0 updated, 1 failed, 2 bad usage or unreadable firmware file,\n"
    "3 firmware updated but settings not all verified, 4 cancelled; a batch gives\n"
    "0 only when every port was updated, else the status of its worst port.";

const char* const kCheckVersionFooter =
    "Exit status: 0 up to date, 1 no answer or one not understood, 2 bad usage,\n"
    "3 a newer version is on the web. URL (https://host[:port]) overrides\n"
    "$KIVOBSL_WEB_URL and the WebServiceUrl setting.";

const char* const kDeviceFooter =
    "NAME is one of name, device-id, serial-number, site, latitude, longitude, time-zone,\n"
    "report-mode, measurement-interval, padc-rate, ports, depths, radio-mode,\n"
    "radio-channel, radio-sub-channel, data-parameter, build, adc30, adc15, apn, apn-user,\n"
    "apn-password, authkey, host, ip-port, trait, radio-version.\n"
    "With --radio-link the port's radio module reaches the logger over the air: --station\n"
    "names the logger to log in to (without it, whoever answers), --link-channel and\n"
    "--link-sub-channel set the module to the logger's channel first. The radio module's\n"
    "own settings cannot be written over the radio.\n"
    "Exit status: 0 done, 1 no device or nothing could be done, 2 bad usage or value\n"
    "(nothing sent), 3 partly done.";

// A sensor type code of the target table or the sensor menu; the message points at the list.
CLI::Validator TargetCode() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // The range check runs first: a non-number or a code outside 1..0xFFFF is refused with
        // WholeNumber's message, so stoul only sees text that passed it.
        std::string problem = cmdline::WholeNumber(1, 0xFFFF)(text);
        if (!problem.empty()) return problem;
        const auto code = static_cast<uint32_t>(std::stoul(text));
        const std::vector<uint32_t> codes = TargetCodes();
        if (!std::binary_search(codes.begin(), codes.end(), code)) {
          return "needs a sensor type code this updater knows, not " + text +
                 " ('kivobsl-cli targets' lists them)";
        }
        return std::string();
      },
      "");
}

CLI::Validator Seconds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        // strtod stops at the first character it cannot use; *end must then be the terminator, so
        // "5s" is refused.
        const double seconds = std::strtod(text.c_str(), &end);
        // The empty test is needed because strtod on "" leaves end at the terminator; !(seconds >
        // 0) also refuses NaN, which fails every comparison. "0.5" passes, "0" and "3601" do not.
        if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 3600) {
          return "needs a number of seconds above 0 and up to 3600, not \"" + text + "\"";
        }
        return std::string();
      },
      "");
}

void AddDataDir(CLI::App* command, CliOptions* o) {
  command->add_option("--data-dir", o->dataDir, "data folder (made when missing)")
      ->type_name("DIR");
}

void AddJson(CLI::App* command, CliOptions* o, const char* what) {
  command->add_flag("--json", o->json, what);
}

// --yes and --no, which exclude each other.
void AddAnswers(CLI::App* command, CliOptions* o) {
  CLI::Option* yes = command->add_flag("--yes", o->yes, "answer every question OK");
  CLI::Option* no = command->add_flag("--no", o->no, "answer every question Cancel");
  yes->excludes(no);
}

void AddFirmware(CLI::App* command, CliOptions* o) {
  command->add_option("--firmware", o->firmware, "TI-Text firmware file instead of the built-in image")
      ->type_name("FILE");
}

void AddTarget(CLI::App* command, CliOptions* o) {
  command->add_option("--target", o->target, "the sensor type to update (default 92)")
      ->type_name("CODE")
      ->check(TargetCode());
}

void AddSinglePort(CLI::App* command, CliOptions* o, const char* what) {
  // required() makes CLI11 refuse the command without --port, so settings read, restore and device
  // all get a port.
  command->add_option("--port", o->port, what)->type_name("PORT")->required();
}

void Describe(CLI::App& app, CliOptions* o) {
  // Exactly one command must be named; a bare kivobsl-cli is a usage error.
  app.require_subcommand(1);
  app.set_help_flag("-h,--help", "print this help (COMMAND --help: the command's options)");
  app.set_version_flag("--version", std::string(kProgram) + " " + KIVO_VERSION,
                       "print the version");
  app.footer(
      "Run 'kivobsl-cli COMMAND --help' for a command's options. PORT is a device path or a\n"
      "name under /dev/. Exit status 2: bad usage.");

  CLI::App* update = app.add_subcommand("update", "update a sensor's firmware (one port or many)");
  // type_size(1) with allow_extra_args(false) makes each --port take one value, so "--port a b"
  // does not swallow b; repeated --port options collect into ports in order.
  update->add_option("--port", o->ports, "the device's port; more than once: a batch")
      ->type_name("PORT")
      ->type_size(1)
      ->allow_extra_args(false);
  update->add_option("--ports-from", o->portsFrom, "a file of ports, one a line (a batch)")
      ->type_name("FILE");
  AddFirmware(update, o);
  AddTarget(update, o);
  update->add_flag("--rep", o->rep, "service mode (rep)");
  update->add_flag("--factory", o->factory, "factory mode (with the rep mode's checks)");
  AddAnswers(update, o);
  AddDataDir(update, o);
  update->add_option("--log", o->log, "the diagnostic log's file (one run only)")->type_name("FILE");
  update->add_option("--from", o->from,
                     "put back the settings in FILE, not a saved capture (one run only)")
      ->type_name("FILE");
  update->add_flag("--this-port-only", o->thisPortOnly,
                   "offer a sensor that cannot tell its serial number only the settings saved "
                   "on this port (each run of a batch does)");
  AddJson(update, o, "one JSON object on standard output");
  update->footer(kUpdateFooter);

  CLI::App* ports = app.add_subcommand("ports", "list the serial ports that may hold a device");
  ports->add_flag("--all", o->all, "list plain serial ports too");

  CLI::App* image = app.add_subcommand("image", "describe the firmware image");
  AddFirmware(image, o);

  CLI::App* dump = app.add_subcommand("dump", "write the firmware image as TI-Text");
  dump->add_option("OUT", o->out, "the file to write")->type_name("FILE")->required();
  AddFirmware(dump, o);

  app.add_subcommand("targets", "list the sensor type codes --target takes");

  CLI::App* settings = app.add_subcommand("settings", "saved sensor settings");
  settings->require_subcommand(1);
  CLI::App* list = settings->add_subcommand("list", "list the saved settings");
  AddDataDir(list, o);
  AddJson(list, o, "one JSON object on standard output");
  CLI::App* read = settings->add_subcommand("read", "read and save the attached sensor's settings");
  AddSinglePort(read, o, "the device's port");
  AddDataDir(read, o);
  AddJson(read, o, "one JSON object on standard output");

  CLI::App* restore =
      app.add_subcommand("restore", "write saved settings back to a sensor and read them back");
  AddSinglePort(restore, o, "the device's port");
  restore->add_option("--from", o->from, "the settings file ('kivobsl-cli settings list')")
      ->type_name("FILE")
      ->required();
  AddAnswers(restore, o);
  AddDataDir(restore, o);
  AddJson(restore, o, "one JSON object on standard output");

  CLI::App* device = app.add_subcommand("device", "read and write a data logger's settings");
  AddSinglePort(device, o, "the logger's port");
  CLI::Option* get = device->add_option("--get", o->gets, "settings to read")
                         ->type_name("NAME[,NAME...]")
                         ->type_size(1)
                         ->allow_extra_args(false);
  // --all and --get exclude each other: the flag reads every setting, --get names some.
  device->add_flag("--all", o->all, "read every setting (secrets hidden)")->excludes(get);
  device->add_option("--set", o->sets, "write a setting (repeatable)")
      ->type_name("NAME=VALUE")
      ->type_size(1)
      ->allow_extra_args(false);
  AddJson(device, o, "one JSON object on standard output");
  device->add_option("--log", o->log, "write a diagnostic log")->type_name("FILE");
  CLI::Option* radio =
      device->add_flag("--radio-link", o->radioLink, "the port's radio module reaches the logger");
  // --station is refused unless --radio-link is given too.
  device->add_option("--station", o->station, "the logger's name to log in to over the radio")
      ->type_name("NAME")
      ->needs(radio);
  CLI::Option* channel =
      device->add_option("--link-channel", o->linkChannel, "set the port's radio module's channel")
          ->type_name("N")
          ->check(cmdline::WholeNumber(0, 6))
          ->needs(radio);
  CLI::Option* subChannel =
      device
          ->add_option("--link-sub-channel", o->linkSubChannel,
                       "set the port's radio module's sub-channel")
          ->type_name("N")
          ->check(cmdline::WholeNumber(0, 0xFFFF))
          ->needs(channel);
  // With needs(channel) on the sub-channel and this line, each link option requires the other, and
  // --link-channel also requires --radio-link, so the module's channel is only ever set as a pair.
  channel->needs(subChannel);
  device->footer(kDeviceFooter);

  CLI::App* check = app.add_subcommand("check-version", "ask the web service for a newer version");
  AddTarget(check, o);
  check->add_option("--web-url", o->webUrl, "the web service's base URL")->type_name("URL");
  check->add_option("--timeout", o->timeoutSeconds, "give up after SECONDS without traffic")
      ->type_name("SECONDS")
      ->check(Seconds());
  AddJson(check, o, "one JSON object on standard output");
  check->footer(kCheckVersionFooter);
  // A command without words of its own after the options shows none of the top's.
  for (CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (command->get_footer() == app.get_footer()) command->footer("");
    for (CLI::App* sub : command->get_subcommands([](const CLI::App*) { return true; })) {
      sub->footer("");
    }
  }
}

std::string HelpHintFor(const std::string& command) {
  // E.g. "settings list" gives "Run 'kivobsl-cli settings list --help' for the options."; an empty
  // command drops the space and names the program alone.
  return std::string("Run '") + kProgram + (command.empty() ? "" : " " + command) +
         " --help' for the options.";
}

}  // namespace

ParsedCommandLine ParseCliOptions(const std::vector<std::string>& given, CliOptions* o) {
  std::vector<std::string> args = given;
  // "help" and "help COMMAND" are the same as --help.
  if (!args.empty() && args[0] == "help") {
    args.erase(args.begin());
    args.push_back("--help");
  }
  CLI::App app("kivobsl-cli: updates the firmware of SDI-12 digital sensors", kProgram);
  Describe(app, o);
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // Help for the command actually reached: after "update --help" that is update's options, not
    // the top's.
    std::fputs(cmdline::CommandHelp(app, cmdline::ReachedCommand(app)).c_str(), stdout);
    // run is false, and the caller exits with 0 after help or the version.
    return {false, 0};
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return {false, 0};
  } catch (const CLI::ParseError& e) {
    // The error text and the hint are given args in typed order, not the reversed copy.
    std::fprintf(stderr, "%s: %s\n%s\n", kProgram, cmdline::UsageErrorText(app, e, args).c_str(),
                 cmdline::HelpHint(app, cmdline::ReachedCommand(app)).c_str());
    return {false, kExitUsage};
  }
  const CLI::App& reached = cmdline::ReachedCommand(app);
  // CommandPath names the whole path; only settings has inner commands, so "settings list" is
  // split into command "settings" and action "list", with substr(9) skipping "settings ".
  o->command = cmdline::CommandPath(app, reached);
  if (o->command.rfind("settings ", 0) == 0) {
    o->action = o->command.substr(9);
    o->command = "settings";
  }
  const CLI::Option* target = reached.get_option_no_throw("--target");
  // target starts at 92 either way, so the count on the reached command's option is the only way
  // to tell a typed --target 92 from the default; commands without --target leave targetGiven
  // false.
  o->targetGiven = target != nullptr && target->count() > 0;
  // An empty address given on purpose is a mistake, not a wish for the default one.
  const CLI::Option* webUrl = reached.get_option_no_throw("--web-url");
  // Checked only when the option was given on the command reached, so check-version without
  // --web-url keeps an empty webUrl and is not refused.
  if (webUrl != nullptr && webUrl->count() > 0 && o->webUrl.empty()) {
    return {false, RefuseCommandLine(*o, "--web-url needs an address (https://host[:port]), "
                                         "not an empty text")};
  }
  if (o->command == "update") {
    // The last --port also fills port, which the one-port run and ReportHint's hints name.
    if (!o->ports.empty()) o->port = o->ports.back();
    // Neither option is marked required, since either one will do; the pair is checked here after
    // the parse.
    if (o->ports.empty() && o->portsFrom.empty()) {
      return {false, RefuseCommandLine(*o, "update needs --port PORT or --ports-from FILE")};
    }
  }
  return {true, 0};
}

int RefuseCommandLine(const CliOptions& o, const std::string& error) {
  // Rebuilds "settings list" or "settings read" from the split fields so the hint names the
  // command as typed.
  const std::string command =
      o.command == "settings" && !o.action.empty() ? "settings " + o.action : o.command;
  std::fprintf(stderr, "%s: %s\n%s\n", kProgram, error.c_str(), HelpHintFor(command).c_str());
  return kExitUsage;
}

}  // namespace kivo::cli
