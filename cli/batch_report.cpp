/*
 * Turns each ended run into a PortResult and renders the batch's summaries from those results.
 * SummarizeRun sets status and outcome from how the process ended and the batch's StopReason. It
 * then builds the port's JSON object with the batch's own members first and the run's printed
 * members after. ResultTable, EndedText and BatchJson all read that object and the outcome, and
 * BatchStatus picks the worst status to return. The helpers turn missing or non-numeric members
 * into "-" or empty text instead of failing.
 */
#include "cli/batch_report.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/exit_status.h"

namespace kivo::cli {
namespace {

// A single run's outcome, by its exit status.
std::string OutcomeOfStatus(int status) {
  // Used only when the run exited but its printed object has no outcome.
  switch (status) {
    case kExitDone:
      return "updated";
    case kExitUsage:
      return "refused";
    case kExitNotVerified:
      return "settings not verified";
    case kExitCancelled:
      return "cancelled";
    default:
      return "failed";
  }
}

// What a run that printed no object is described with, so every port's object has
// the same members.
Json EmptyRunObject() {
  // The defaults read as an empty result, so the table shows "-" and no reports for a run that
  // printed nothing usable.
  return {{"result", nullptr},         {"seconds", 0},
          {"outcome", ""},             {"settingsFile", ""},
          {"notRestored", Json::array()}, {"serialNumber", ""},
          {"oldVersion", nullptr},     {"newVersion", nullptr},
          {"identityConfirmed", true}, {"firmwareVersionCompared", true},
          {"archiveError", nullptr},
          {"reports", Json::array()},  {"questions", Json::array()}};
}

// A member of the run's object; null when it is missing.
const Json& Member(const Json& object, const char* key) {
  // A static null is returned by reference, so a missing key never yields a reference to a
  // temporary.
  static const Json null;
  if (!object.is_object()) return null;
  const auto member = object.find(key);
  return member == object.end() ? null : *member;
}

// The run's result code in words (" (result -2)"), when there is one.
std::string ResultCode(const PortResult& r, const char* prefix) {
  const Json& code = Member(r.json, "result");
  // Empty for an updated run or a missing or non-numeric result. The prefix lets the two callers
  // shape the text: with " (result " a result of -2 gives " (result -2)", and with " (" it gives "
  // (-2)".
  if (r.status == kExitDone || !code.is_number()) return std::string();
  return prefix + std::to_string(code.get<long long>()) + ")";
}

long long WholeSeconds(double seconds) {
  // Rounds down, so 59.9 seconds is shown as 59.
  return static_cast<long long>(std::floor(seconds));
}

std::string Version(const Json& v) {
  if (!v.is_number()) return "-";
  char text[32];
  // Versions are held in hundredths: 312 prints "3.12"; a missing or non-numeric member prints
  // "-".
  std::snprintf(text, sizeof text, "%.2f", v.get<double>() / 100.0);
  return text;
}

std::string Shown(const std::string& path, const std::string& dataFolder) {
  if (path.empty()) return "-";
  const std::string prefix = dataFolder + "/";
  // With dataFolder "/data", "/data/s/a.txt" shows as "s/a.txt"; paths elsewhere are shown whole.
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    // A run of line breaks becomes at most one space, and none is added at the start or after an
    // existing space: "a\r\nb" gives "a b".
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line.push_back(' ');
    } else {
      line.push_back(c);
    }
  }
  return line;
}

std::string Cell(const std::string& text) {
  return text.empty() ? "-" : text;
}

}  // namespace

PortResult SummarizeRun(const PortRun& run, const std::string& log, StopReason stopped) {
  PortResult r;
  r.port = run.Port();
  r.log = log;
  r.seconds = run.Seconds();
  const std::optional<Json> printed = ParseJson(run.Out());
  // Output that is not JSON, or not an object, is replaced by EmptyRunObject so later lookups find
  // every member.
  const Json own = printed && printed->is_object() ? *printed : EmptyRunObject();

  // The order decides which outcome wins: a run never started comes first, then a hang the batch
  // detected, even if the hung run later exited by itself.
  if (run.Pid() <= 0) {
    r.status = kExitFailed;
    r.outcome = "not started";
  } else if (stopped == StopReason::kSilent) {
    r.status = kExitFailed;
    r.outcome = "hung";
  } else if (run.Exited()) {
    r.status = run.ExitStatus();
    const std::string printedOutcome = JsonText(own, "outcome");
    r.outcome = printedOutcome.empty() ? OutcomeOfStatus(r.status) : printedOutcome;
  } else {
    // Ended by a signal. The one the batch passed on can only end a run this way
    // before the run watches for it, that is before it opened the port.
    const int s = run.TermSignal();
    const bool passedOn =
        stopped == StopReason::kInterrupt && (s == SIGINT || s == SIGTERM || s == SIGHUP);
    r.status = passedOn ? kExitCancelled : kExitFailed;
    r.outcome = passedOn ? "cancelled" : "died";
  }
  // What the batch knows comes first, then the run's own members.
  r.json = {{"port", r.port},
            {"exitStatus", run.Exited() ? Json(run.ExitStatus()) : Json()},
            {"elapsed", WholeSeconds(r.seconds)},
            {"log", log}};
  // The signal member appears only for a run ended by a signal; ResultTable reads it for "died".
  if (run.TermSignal() != 0) r.json["signal"] = run.TermSignal();
  // Members the batch already set are kept, so the run's object cannot replace port, exitStatus,
  // elapsed or log.
  for (const auto& [key, value] : own.items()) {
    if (!r.json.contains(key)) r.json[key] = value;
  }
  // Set last so the batch's outcome, such as "hung", replaces whatever the run printed.
  r.json["outcome"] = r.outcome;
  return r;
}

int BatchStatus(const std::vector<PortResult>& results) {
  int worst = kExitDone;
  // The rank is not the numeric order: usage is worst, then failed, cancelled, not verified and
  // done, so one refused run gives the whole batch the usage status.
  auto rank = [](int status) {
    switch (status) {
      case kExitDone:
        return 0;
      case kExitNotVerified:
        return 1;
      case kExitCancelled:
        return 2;
      case kExitUsage:
        return 4;
      default:
        return 3;  // failed, or a status no run gives
    }
  };
  for (const PortResult& r : results) {
    // A status outside the range from kExitDone to kExitCancelled counts as kExitFailed, so an
    // unknown exit code still fails the batch.
    const int status = (r.status >= kExitDone && r.status <= kExitCancelled) ? r.status : kExitFailed;
    if (rank(status) > rank(worst)) worst = status;
  }
  return worst;
}

std::string EndedText(const PortResult& result) {
  // For example "failed (result -2) in 41 s"; an updated run has no result part.
  return result.outcome + ResultCode(result, " (result ") + " in " + std::to_string(WholeSeconds(result.seconds)) + " s";
}

std::string ResultTable(const std::vector<PortResult>& results, const std::string& dataFolder,
                        double seconds) {
  std::vector<std::vector<std::string>> rows = {
      {"PORT", "SERIAL", "OLD", "NEW", "RESULT", "SECONDS", "SETTINGS"}};
  for (const PortResult& r : results) {
    rows.push_back({r.port, Cell(JsonText(r.json, "serialNumber")),
                    Version(Member(r.json, "oldVersion")), Version(Member(r.json, "newVersion")),
                    r.outcome + ResultCode(r, " ("), std::to_string(WholeSeconds(r.seconds)),
                    Shown(JsonText(r.json, "settingsFile"), dataFolder)});
  }
  // Each column is as wide as its widest cell, header included.
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string cell = row[c];
      // Every cell but the last is padded to its column width plus two spaces; the last is not
      // padded, so lines end without trailing blanks.
      if (c + 1 < row.size()) cell.resize(widths[c] + 2, ' ');
      line += cell;
    }
    out += line + "\n";
  }

  int updated = 0;
  for (const PortResult& r : results) {
    // Only ports not updated get a details section; updated ones are only counted.
    if (r.status == kExitDone) {
      ++updated;
      continue;
    }
    out += "\n" + r.port + ": " + r.outcome + "\n";
    const Json& reports = Member(r.json, "reports");
    // A missing or non-array reports member gives an empty loop.
    for (const Json& report : reports.is_array() ? reports : Json::array()) {
      out += "  " + JsonText(report, "title") + ": " + OneLine(JsonText(report, "text")) + "\n";
    }
    if (r.outcome == "died") {
      // Prints signal 0 when the object has no numeric signal member.
      out += "  the run ended without a result (signal " + std::to_string(Member(r.json, "signal").is_number() ? Member(r.json, "signal").get<int>() : 0) +
             ")\n";
    } else if (r.outcome == "hung") {
      out += "  the run said nothing for too long and was stopped\n";
    }
    out += "  log: " + r.log + "\n";
  }
  // For example "3 ports, 2 updated, in 95 seconds."; a single port drops the plural s.
  out += "\n" + std::to_string(results.size()) + " port" + (results.size() == 1 ? "" : "s") + ", " +
         std::to_string(updated) + " updated, in " + std::to_string(WholeSeconds(seconds)) +
         " seconds.\n";
  return out;
}

std::string BatchJson(int status, double seconds, const std::vector<PortResult>& results) {
  Json ports = Json::array();
  for (const PortResult& r : results) ports.push_back(r.json);
  // Seconds are whole here, rounded down like the table's.
  return JsonLine({{"status", status}, {"seconds", WholeSeconds(seconds)}, {"ports", ports}});
}

}  // namespace kivo::cli
