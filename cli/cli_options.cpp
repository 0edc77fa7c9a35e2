#include "cli/cli_options.h"

#include <cstdlib>

namespace kivo::cli {

const char* CliUsage() {
  return "usage:\n"
         "  kivobsl-cli update --port PORT [--firmware FILE] [--target CODE] [--rep | --factory]\n"
         "                     [--yes | --no] [--data-dir DIR] [--log FILE] [--json]\n"
         "  kivobsl-cli update --port PORT --port PORT ... | --ports-from FILE [options as above]\n"
         "  kivobsl-cli ports [--all]\n"
         "  kivobsl-cli image [--firmware FILE]\n"
         "  kivobsl-cli dump OUT [--firmware FILE]\n"
         "  kivobsl-cli settings list [--data-dir DIR] [--json]\n"
         "  kivobsl-cli settings read --port PORT [--data-dir DIR] [--json]\n"
         "  kivobsl-cli restore --port PORT --from FILE [--yes | --no] [--data-dir DIR] [--json]\n"
         "PORT is a device path (/dev/ttyUSB0) or a name under /dev/ (ttyUSB0).\n"
         "CODE is a sensor type code such as 92 or 261.\n"
         "Exit status: 0 updated, 1 failed, 2 bad usage or unreadable firmware file,\n"
         "3 firmware updated but settings not all verified, 4 cancelled; a batch gives\n"
         "0 only when every port was updated, else the status of its worst port.\n";
}

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions* o, std::string* error) {
  if (args.empty()) {
    *error = "no command given";
    return false;
  }
  o->command = args[0];
  if (o->command != "update" && o->command != "ports" && o->command != "image" &&
      o->command != "dump" && o->command != "settings" && o->command != "restore") {
    *error = "unknown command \"" + o->command + "\"";
    return false;
  }
  std::size_t first = 1;
  if (o->command == "settings") {
    if (args.size() < 2 || (args[1] != "list" && args[1] != "read")) {
      *error = "settings needs \"list\" or \"read\"";
      return false;
    }
    o->action = args[1];
    first = 2;
  }
  auto allowed = [&](const std::string& flag) {
    if (o->command == "update") {
      return flag != "--all" && flag != "--from";
    }
    if (o->command == "ports") return flag == "--all";
    if (o->command == "settings") {
      return flag == "--data-dir" || flag == "--json" || (o->action == "read" && flag == "--port");
    }
    if (o->command == "restore") {
      return flag == "--port" || flag == "--from" || flag == "--data-dir" || flag == "--json" ||
             flag == "--yes" || flag == "--no";
    }
    return flag == "--firmware";
  };
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        *error = a + " needs a value";
        return false;
      }
      *into = args[++i];
      return true;
    };
    if (a.rfind("--", 0) != 0) {
      if (o->command == "dump" && o->out.empty()) {
        o->out = a;
        continue;
      }
      *error = "unexpected argument \"" + a + "\"";
      return false;
    }
    if (!allowed(a)) {
      *error = a + " does not apply to \"" + o->command + "\"";
      return false;
    }
    if (a == "--port") {
      if (!value(&o->port)) return false;
      if (o->command != "update" && !o->ports.empty()) {
        *error = "--port can be given only once for \"" + o->command + "\"";
        return false;
      }
      o->ports.push_back(o->port);
    } else if (a == "--ports-from") {
      if (!value(&o->portsFrom)) return false;
    } else if (a == "--log") {
      if (!value(&o->log)) return false;
    } else if (a == "--firmware") {
      if (!value(&o->firmware)) return false;
    } else if (a == "--data-dir") {
      if (!value(&o->dataDir)) return false;
    } else if (a == "--from") {
      if (!value(&o->from)) return false;
    } else if (a == "--target") {
      std::string text;
      if (!value(&text)) return false;
      char* end = nullptr;
      long code = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || code < 1 || code > 264) {
        *error = "--target needs a sensor type code such as 92 or 261, not \"" + text + "\"";
        return false;
      }
      o->target = static_cast<int>(code);
      o->targetGiven = true;
    } else if (a == "--rep") {
      o->rep = true;
    } else if (a == "--factory") {
      o->factory = true;
    } else if (a == "--yes") {
      o->yes = true;
    } else if (a == "--no") {
      o->no = true;
    } else if (a == "--json") {
      o->json = true;
    } else if (a == "--all") {
      o->all = true;
    } else {
      *error = "unknown option \"" + a + "\"";
      return false;
    }
  }
  if (o->rep && o->factory) {
    *error = "--rep and --factory cannot be used together";
    return false;
  }
  if (o->yes && o->no) {
    *error = "--yes and --no cannot be used together";
    return false;
  }
  const bool needsPort = o->command == "update" || o->command == "restore" || o->action == "read";
  if (needsPort && o->port.empty() && o->portsFrom.empty()) {
    *error = (o->action.empty() ? o->command : "settings " + o->action) + " needs --port PORT";
    if (o->command == "update") *error += " or --ports-from FILE";
    return false;
  }
  if (o->command == "restore" && o->from.empty()) {
    *error = "restore needs --from FILE (see \"kivobsl-cli settings list\")";
    return false;
  }
  if (o->command == "dump" && o->out.empty()) {
    *error = "dump needs an output file";
    return false;
  }
  return true;
}

}  // namespace kivo::cli
