/*
 * Runs the device command: every requested setting name and value is checked before any line is
 * opened, then the command connects to a data logger directly or over a radio link, reads its
 * identity, writes the --set values, reads the --get or --all settings and reports them.
 * ParseRequest fills a DeviceRequest and a DeviceInfo of parsed edits, and RunDeviceCommand
 * gathers what happened into an Outcome that PrintTable or PrintJson prints. A signal handler sets
 * gStopRequested, which the device context polls so that the run stops at the next command. With
 * --json, the refused, failed, cancelled and finished paths each print one object.
 */
#include "cli/device_settings_cli.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/console.h"
#include "cli/device_setting_names.h"
#include "cli/device_setting_outcome.h"
#include "cmdline/usage_error.h"
#include "cli/json_output.h"
#include "device/connect_params.h"
#include "device/device_connection.h"
#include "device/device_info.h"
#include "device/device_settings.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"

namespace kivo::cli {

namespace {

// The reason recorded for a setting the identified device lacks; the refusal message of such a
// --set uses it too.
const char* const kNotAvailable = "not available on this device";

// An unknown setting's name, with the nearest known one when it looks mistyped.
std::string UnknownSetting(const std::string& name) {
  // The message offers the closest known setting name; when NearestWord returns an empty string,
  // it carries no suggestion.
  int count = 0;
  const SettingName* names = AllSettingNames(&count);
  std::vector<std::string> known;
  for (int i = 0; i < count; ++i) known.push_back(names[i].name);
  std::string text = "unknown setting \"" + Shown(name) + "\"";
  const std::string nearest = cmdline::NearestWord(name, known);
  return nearest.empty() ? text : text + "; did you mean " + nearest + "?";
}

// Everything the run needs from the command line, copied once in ParseRequest. gets holds pointers
// into the table of setting names in the order given, and sets pairs each pointer with its raw
// value text.
struct DeviceRequest {
  std::string port;
  std::vector<const SettingName*> gets;
  bool all = false;
  std::vector<std::pair<const SettingName*, std::string>> sets;
  bool json = false;
  std::string logPath;
  bool radioLink = false;
  std::string station;
  int linkChannel = -1;  // -1: the port's radio module is left as it is
  // Copied into the request together with the channel; whether the radio is configured depends on
  // linkChannel alone.
  int linkSubChannel = -1;
};

// The names of every --get and the NAME=VALUE of every --set, checked before the line
// is opened; false with `error` set for an unknown name or a bad value.
bool ParseRequest(const CliOptions& o, DeviceRequest* r, DeviceInfo& edits, std::string* error) {
  r->port = o.port;
  r->all = o.all;
  r->json = o.json;
  r->logPath = o.log;
  r->radioLink = o.radioLink;
  r->station = o.station;
  r->linkChannel = o.linkChannel;
  r->linkSubChannel = o.linkSubChannel;
  // The station is checked with the same parser a written name goes through, into a scratch
  // DeviceInfo so that the edits stay untouched.
  if (!r->station.empty()) {
    // A station is named as a logger's name setting is written.
    DeviceInfo checked;
    std::string problem;
    if (!ParseSettingValue(*FindSettingName("name"), r->station, checked, &problem)) {
      *error = "bad station \"" + Shown(r->station) + "\": a logger's name " + problem;
      return false;
    }
  }
  // Each --get may hold a comma-separated list: "a,b" gives the pieces a and b, and the first
  // unknown piece ends parsing.
  for (const std::string& v : o.gets) {
    std::size_t at = 0;
    while (at <= v.size()) {
      std::size_t comma = v.find(',', at);
      // With no comma left, npos as the length takes the rest of the string; a trailing comma
      // leaves an empty last piece, which is looked up like any other.
      std::string name = v.substr(at, comma == std::string::npos ? comma : comma - at);
      const SettingName* setting = FindSettingName(name);
      if (setting == nullptr) {
        *error = UnknownSetting(name);
        return false;
      }
      r->gets.push_back(setting);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  // Checks run in a fixed order: the name must be known (even when '=' is missing), then '=' must
  // be present, the setting writable, not yet set and its value parseable. ParseSettingValue
  // stores the parsed value in edits, from which RunDeviceCommand later copies it into the record
  // it writes.
  for (const std::string& v : o.sets) {
    const std::size_t equals = v.find('=');
    const std::string name = v.substr(0, equals);
    const SettingName* setting = FindSettingName(name);
    if (setting == nullptr) {
      *error = UnknownSetting(name);
      return false;
    }
    if (equals == std::string::npos) {
      *error = "--set needs NAME=VALUE, as in --set " + name + "=VALUE";
      return false;
    }
    if (!setting->writable) {
      *error = name + " cannot be written";
      return false;
    }
    // Duplicates are compared by table entry, so a setting given twice is refused whatever values
    // follow it.
    for (const auto& earlier : r->sets) {
      if (earlier.first == setting) {
        *error = name + " is set twice";
        return false;
      }
    }
    std::string problem;
    const std::string text = v.substr(equals + 1);
    if (!ParseSettingValue(*setting, text, edits, &problem)) {
      *error = "bad value \"" + Shown(text) + "\" for " + name + ": it " + problem;
      return false;
    }
    r->sets.emplace_back(setting, text);
  }
  // A request with nothing to read or write is refused before any connection is made.
  if (!r->all && r->gets.empty() && r->sets.empty()) {
    *error = "nothing to do: give --get, --all or --set";
    return false;
  }
  return true;
}

// What the run found, wrote and could not do, in the order of the settings.
struct Outcome {
  // info is filled first by the identity read, then by the written values and the reads; written
  // and read follow the order of the names table.
  DeviceInfo info;
  std::vector<const SettingName*> read;
  std::vector<const SettingName*> written;
  // Each failed setting is paired with the reason text that is shown for it.
  std::vector<std::pair<const SettingName*, std::string>> failed;
  // Secret settings that --all skipped, listed so that the report can say how to ask for them.
  std::vector<const SettingName*> hidden;
};

// A one-line identity: type X, version 1.2 and name A give X (1.2) "A"; an empty type shows as
// Unknown, and an empty version or name is left out.
std::string DeviceLine(const DeviceInfo& info) {
  std::string text = info.deviceTypeName[0] != '\0' ? info.deviceTypeName : "Unknown";
  if (info.versionText[0] != '\0') text += std::string(" (") + info.versionText + ")";
  if (info.deviceName[0] != '\0') text += std::string(" \"") + info.deviceName + "\"";
  return text;
}

// Read settings come first, then hidden ones with how to ask for them, then the written and failed
// sections, each heading printed only when its list is not empty.
void PrintTable(const DeviceRequest& r, const Outcome& o) {
  std::printf("%s on %s\n", DeviceLine(o.info).c_str(), r.port.c_str());
  for (const SettingName* s : o.read) {
    std::printf("  %-22s %s\n", s->name, SettingText(s->bit, o.info).c_str());
  }
  for (const SettingName* s : o.hidden) {
    std::printf("  %-22s (hidden: ask for it with --get %s)\n", s->name, s->name);
  }
  if (!o.written.empty()) std::printf("written:\n");
  for (const SettingName* s : o.written) {
    std::printf("  %-22s %s\n", s->name,
                s->secret ? "(hidden)" : SettingText(s->bit, o.info).c_str());
  }
  if (!o.failed.empty()) std::printf("failed:\n");
  for (const auto& [s, why] : o.failed) std::printf("  %-22s %s\n", s->name, why.c_str());
}

// `error` and `result` say why a run that did nothing failed (empty and 0 otherwise).
void PrintJson(const DeviceRequest& r, const Outcome& o, const std::string& status,
               const std::string& error = std::string(), int result = 0) {
  // settings holds only the values read; written and hidden are arrays of names, and failed maps
  // each name to its reason.
  Json settings = Json::object();
  for (const SettingName* s : o.read) settings[s->name] = SettingJson(s->bit, o.info);
  Json written = Json::array();
  for (const SettingName* s : o.written) written.push_back(s->name);
  Json failed = Json::object();
  for (const auto& [s, why] : o.failed) failed[s->name] = why;
  Json hidden = Json::array();
  for (const SettingName* s : o.hidden) hidden.push_back(s->name);
  const Json json = {{"port", r.port},
                     {"status", status},
                     {"device",
                      {{"type", o.info.deviceTypeName},
                       {"version", o.info.versionText},
                       {"firmware", o.info.firmwareVersion},
                       {"name", o.info.deviceName}}},
                     {"settings", settings},
                     {"written", written},
                     {"failed", failed},
                     {"hidden", hidden}};
  Json out = json;
  // error and result are added only when an error text is given, so the report of a finished run
  // carries neither.
  if (!error.empty()) {
    out["error"] = error;
    out["result"] = result;
  }
  std::fputs(JsonLine(out).c_str(), stdout);
}

// A run stopped on request before it read or wrote anything.
int Cancelled(const DeviceRequest& r, const Outcome& o) {
  std::fprintf(stderr, "kivobsl-cli device: stopped on request; nothing was read or written\n");
  // The result -40 is the code the settings read also returns when a stop was requested.
  if (r.json) PrintJson(r, o, "cancelled", "stopped on request", -40);
  return kDeviceExitCancelled;
}

// A run that stops before it reads or writes anything: the reason on standard error,
// and with --json the one object every run prints.
int Fail(const DeviceRequest& r, const Outcome& o, const std::string& why, int result) {
  std::fprintf(stderr, "kivobsl-cli device: %s\n", why.c_str());
  if (r.json) PrintJson(r, o, "failed", why, result);
  return kDeviceExitFailed;
}

// Repeated names collapse into one bit, so the mask says only which settings are wanted.
uint32_t BitsOf(const std::vector<const SettingName*>& names) {
  uint32_t bits = 0;
  for (const SettingName* s : names) bits |= s->bit;
  return bits;
}

// True when any requested bit is a radio, modem or trait setting; these depend on the trait, so
// the first read then fetches it too.
bool NeedsTrait(uint32_t bits) {
  return (bits & (kRadioSettingBits | kSettingApn | kSettingApnUser | kSettingApnPassword |
                  kSettingAuthKey | kSettingHost | kSettingIpPort | kSettingTrait)) != 0;
}

// Written only by OnStopRequest and read by the context's poll; sig_atomic_t is the type a signal
// handler may write.
volatile std::sig_atomic_t gStopRequested = 0;
void OnStopRequest(int) {
  gStopRequested = 1;
}

}  // namespace

int RunDeviceCommand(const CliOptions& options) {
  DeviceRequest r;
  DeviceInfo edits;
  std::string error;
  if (!ParseRequest(options, &r, edits, &error)) {
    // With --json a refused run still prints one object, built from an empty Outcome with the
    // usage status as its result; RefuseCommandLine gives the exit status.
    if (options.json) PrintJson(r, Outcome{}, "refused", error, kDeviceExitUsage);
    return RefuseCommandLine(options, error);
  }

  std::unique_ptr<KivoLog> log;
  // Without --log, the context gets a null log.
  if (!r.logPath.empty()) log = std::make_unique<KivoLog>(r.logPath, kLogVerbose, false);
  KivoSerial context;
  if (InitDeviceContext(context, log.get()) < 0) {
    std::fprintf(stderr, "kivobsl-cli device: out of memory\n");
    return kDeviceExitFailed;
  }
  // Ctrl-C, SIGTERM and a closed terminal stop the run at the next command, and what
  // was and was not done is still reported.
  CatchStopRequests(OnStopRequest);
  // The context polls this between commands; it reads the flag the signal handler sets.
  context.stopRequested = [] { return gStopRequested != 0; };
  ConnectParams request;
  // A name without a folder is looked up under /dev/ by the port driver.
  std::snprintf(request.portName, sizeof request.portName, "%s", r.port.c_str());
  request.kind = r.radioLink ? kRadioLink : kDirectSerial;
  request.baudSelector = 2;
  // The station login and the radio settings apply only to a radio link; configureRadio stays off
  // under the -1 default.
  if (r.radioLink) {
    // A logger's name is at most 8 characters; the line checks the rest.
    std::snprintf(request.loginName, sizeof request.loginName, "%s", r.station.c_str());
    request.configureRadio = r.linkChannel >= 0;
    request.radioChannel = r.linkChannel;
    request.radioSubChannel = r.linkSubChannel;
  }
  Outcome o;
  int result = ConnectDevice(context, &request);
  // A connection that fails while a stop was requested counts as cancelled, not failed.
  if (result < 0 && gStopRequested) return Cancelled(r, o);
  if (result < 0) {
    return Fail(r, o,
                r.radioLink ? RadioConnectionProblem(result, r.port, r.station)
                            : DeviceConnectionProblem(result, r.port),
                result);
  }

  // The identity (and the trait where the radio and modem settings depend on it).
  uint32_t wantedRead = r.all ? 0x0FFFFFFFu : BitsOf(r.gets);
  // The bits of every --set.
  uint32_t wantedWrite = 0;
  for (const auto& set : r.sets) wantedWrite |= set.first->bit;
  // The first read asks for the trait only when a requested setting needs it or --all is given; on
  // return, mask is tested for the identity bit.
  uint32_t mask = NeedsTrait(wantedRead | wantedWrite) || r.all ? uint32_t{kSettingTrait} : 0u;
  result = DeviceSettings(context, &o.info, &mask, kSettingsRead);
  // Without an identity nothing more is tried: the line is closed, -40 counts as a stop, -13 names
  // the device type that was found, and any other code asks the user to check the device.
  if (!(mask & kSettingIdentity)) {
    DisconnectDevice(context, false);
    if (result == -40) return Cancelled(r, o);
    if (result == -13) {
      return Fail(r, o,
                  "the device on \"" + r.port + "\" is a " + DeviceLine(o.info) +
                      ", whose settings this command cannot read or write; it serves the "
                      "maker's data loggers (error -13)",
                  result);
    }
    return Fail(r, o,
                "the device on \"" + r.port + "\" could not be identified. Check that it is one "
                "of the maker's data loggers and that nothing else talks to it, then try again "
                "(error " + std::to_string(result) + ")",
                result);
  }

  int count = 0;
  const SettingName* names = AllSettingNames(&count);
  // A setting the device does not have is refused before anything is written.
  for (const auto& set : r.sets) {
    if (!DeviceHasSetting(set.first->bit, o.info)) {
      DisconnectDevice(context, false);
      o.failed.emplace_back(set.first, kNotAvailable);
      return Fail(r, o,
                  r.port + ": " + set.first->name + " is " + kNotAvailable +
                      "; nothing was written",
                  -13);
    }
  }

  if (wantedWrite != 0) {
    // The record starts as the identity read and takes only the --set fields from edits; every
    // other field goes back as read.
    DeviceInfo record = o.info;
    for (const auto& set : r.sets) CopySettingField(set.first->bit, edits, record);
    uint32_t written = wantedWrite;
    // On return, written holds the bits that went through; each requested bit missing from it gets
    // a reason from context.settingResults, which notes whether a stop was requested.
    DeviceSettings(context, &record, &written, kSettingsWrite);
    for (int i = 0; i < count; ++i) {
      if (!(wantedWrite & names[i].bit)) continue;
      if (written & names[i].bit) {
        o.written.push_back(&names[i]);
        // The value as written ("local" time zone resolved). Only these: a failed
        // login on the way may have cleared what the context knew of the device.
        CopySettingField(names[i].bit, context.info, o.info);
      } else {
        o.failed.emplace_back(&names[i],
                              NotDoneReason(SettingAction::kWrite, names[i].bit,
                                            context.settingResults, gStopRequested != 0));
      }
    }
  }

  // Builds the read mask: a setting the device lacks fails only when named by --get (--all skips
  // it), secret settings are hidden under --all, and a trait already known from the first read is
  // not read again.
  uint32_t toRead = 0;
  for (int i = 0; i < count; ++i) {
    const SettingName& s = names[i];
    if (!(wantedRead & s.bit)) continue;
    if (!DeviceHasSetting(s.bit, o.info)) {
      if (!r.all) o.failed.emplace_back(&s, kNotAvailable);
      continue;
    }
    if (r.all && s.secret) {
      o.hidden.push_back(&s);
      continue;
    }
    // The trait read first is known even when it had to be guessed from a missing radio.
    if (s.bit == kSettingTrait && (o.info.trait & kTraitRead)) continue;
    toRead |= s.bit;
  }
  uint32_t read = 0;
  // Cleared so that the reasons looked up for read failures come from the read, not from the
  // writes before it.
  context.settingResults.clear();  // what follows is the read's
  // After a stop no read is sent, and every setting in toRead then fails with a reason that notes
  // the stop.
  if (toRead != 0 && !gStopRequested) {
    read = toRead;
    DeviceSettings(context, &o.info, &read, kSettingsRead);
  }
  for (int i = 0; i < count; ++i) {
    // A trait known from the first read counts as read when it was asked for, although it was left
    // out of toRead.
    if (names[i].bit == kSettingTrait && (wantedRead & kSettingTrait) &&
        (o.info.trait & kTraitRead)) {
      o.read.push_back(&names[i]);
      continue;
    }
    if (!(toRead & names[i].bit)) continue;
    if (read & names[i].bit) {
      o.read.push_back(&names[i]);
    } else {
      o.failed.emplace_back(&names[i],
                            NotDoneReason(SettingAction::kRead, names[i].bit,
                                          context.settingResults, gStopRequested != 0));
    }
  }
  DisconnectDevice(context, false);

  // With --all and no failures, a run counts as done even if nothing was read. --get a,b with a
  // read and b failed gives partly done, with both failed it gives failed, and a stop request
  // gives cancelled whatever was done.
  const bool anythingDone = !o.read.empty() || !o.written.empty() || (r.all && o.failed.empty());
  const int status = gStopRequested   ? kDeviceExitCancelled
                     : o.failed.empty() ? kDeviceExitDone
                     : anythingDone     ? kDeviceExitPartly
                                        : kDeviceExitFailed;
  const char* statusName = status == kDeviceExitCancelled ? "cancelled"
                           : status == kDeviceExitDone    ? "done"
                           : status == kDeviceExitPartly  ? "partly done"
                                                          : "failed";
  // Only a cancelled run adds this summary on standard error; the report below lists each setting.
  if (status == kDeviceExitCancelled) {
    std::fprintf(stderr, "kivobsl-cli device: stopped on request; %zu setting(s) written, %zu "
                 "read, %zu not done (listed)\n", o.written.size(), o.read.size(),
                 o.failed.size());
  }
  if (r.json) {
    PrintJson(r, o, statusName);
  } else {
    PrintTable(r, o);
  }
  return status;
}

}  // namespace kivo::cli
