#include "cli/batch_report.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kivo::cli {
namespace {

// The single run's exit statuses, by outcome.
constexpr int kUpdated = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kNotVerified = 3;
constexpr int kCancelled = 4;

std::string OutcomeOfStatus(int status) {
  switch (status) {
    case kUpdated:
      return "updated";
    case kUsage:
      return "refused";
    case kNotVerified:
      return "settings not verified";
    case kCancelled:
      return "cancelled";
    default:
      return "failed";
  }
}

// What a run that printed no object is described with, so every port's object has
// the same members.
JsonValue EmptyRunObject() {
  JsonValue v;
  v.kind = JsonValue::Kind::kObject;
  JsonValue emptyArray;
  emptyArray.kind = JsonValue::Kind::kArray;
  v.fields = {{"result", JsonValue{}},
              {"seconds", JsonValue::Number(0)},
              {"outcome", JsonValue::String("")},
              {"settingsFile", JsonValue::String("")},
              {"notRestored", emptyArray},
              {"serialNumber", JsonValue::String("")},
              {"oldVersion", JsonValue{}},
              {"newVersion", JsonValue{}},
              {"reports", emptyArray},
              {"questions", emptyArray}};
  return v;
}

long long WholeSeconds(double seconds) {
  return static_cast<long long>(std::floor(seconds));
}

std::string Version(const JsonValue& v) {
  if (v.kind != JsonValue::Kind::kNumber) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v.Int()) / 100.0);
  return text;
}

std::string Shown(const std::string& path, const std::string& dataFolder) {
  if (path.empty()) return "-";
  const std::string prefix = dataFolder + "/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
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
  const std::optional<JsonValue> printed = ParseJsonValue(run.Out());
  const bool haveObject = printed && printed->kind == JsonValue::Kind::kObject;
  r.json = haveObject ? *printed : EmptyRunObject();

  if (run.Pid() <= 0) {
    r.status = kFailed;
    r.outcome = "not started";
  } else if (stopped == StopReason::kSilent) {
    r.status = kFailed;
    r.outcome = "hung";
  } else if (run.Exited()) {
    r.status = run.ExitStatus();
    r.outcome =
        r.json["outcome"].kind == JsonValue::Kind::kString && !r.json["outcome"].text.empty()
            ? r.json["outcome"].text
            : OutcomeOfStatus(r.status);
  } else {
    // Ended by a signal. The one the batch passed on can only end a run this way
    // before the run watches for it, that is before it opened the port.
    const int s = run.TermSignal();
    const bool passedOn =
        stopped == StopReason::kInterrupt && (s == SIGINT || s == SIGTERM || s == SIGHUP);
    r.status = passedOn ? kCancelled : kFailed;
    r.outcome = passedOn ? "cancelled" : "died";
  }
  r.json.Put("outcome", JsonValue::String(r.outcome));
  if (run.TermSignal() != 0) {
    r.json.Put("signal", JsonValue::Number(run.TermSignal()));
  }
  r.json.Put("log", JsonValue::String(log));
  r.json.Put("elapsed", JsonValue::Number(WholeSeconds(r.seconds)));
  r.json.Put("exitStatus", run.Exited() ? JsonValue::Number(run.ExitStatus()) : JsonValue{});
  r.json.Put("port", JsonValue::String(r.port));
  return r;
}

int BatchStatus(const std::vector<PortResult>& results) {
  int worst = kUpdated;
  auto rank = [](int status) {
    switch (status) {
      case kUpdated:
        return 0;
      case kNotVerified:
        return 1;
      case kCancelled:
        return 2;
      case kUsage:
        return 4;
      default:
        return 3;  // failed, or a status no run gives
    }
  };
  for (const PortResult& r : results) {
    const int status = (r.status >= kUpdated && r.status <= kCancelled) ? r.status : kFailed;
    if (rank(status) > rank(worst)) worst = status;
  }
  return worst;
}

std::string EndedText(const PortResult& result) {
  std::string text = result.outcome;
  const JsonValue& code = result.json["result"];
  if (result.status != kUpdated && code.kind == JsonValue::Kind::kNumber) {
    text += " (result " + code.text + ")";
  }
  return text + " in " + std::to_string(WholeSeconds(result.seconds)) + " s";
}

std::string ResultTable(const std::vector<PortResult>& results, const std::string& dataFolder,
                        double seconds) {
  std::vector<std::vector<std::string>> rows = {
      {"PORT", "SERIAL", "OLD", "NEW", "RESULT", "SECONDS", "SETTINGS"}};
  for (const PortResult& r : results) {
    std::string outcome = r.outcome;
    const JsonValue& code = r.json["result"];
    if (r.status != kUpdated && code.kind == JsonValue::Kind::kNumber) {
      outcome += " (" + code.text + ")";
    }
    rows.push_back({r.port, Cell(r.json["serialNumber"].text), Version(r.json["oldVersion"]),
                    Version(r.json["newVersion"]), outcome, std::to_string(WholeSeconds(r.seconds)),
                    Shown(r.json["settingsFile"].text, dataFolder)});
  }
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      std::string cell = row[c];
      if (c + 1 < row.size()) cell.resize(widths[c] + 2, ' ');
      line += cell;
    }
    out += line + "\n";
  }

  int updated = 0;
  for (const PortResult& r : results) {
    if (r.status == kUpdated) {
      ++updated;
      continue;
    }
    out += "\n" + r.port + ": " + r.outcome + "\n";
    for (const JsonValue& report : r.json["reports"].items) {
      out += "  " + report["title"].text + ": " + OneLine(report["text"].text) + "\n";
    }
    if (r.outcome == "died") {
      out += "  the run ended without a result (signal " + std::to_string(r.json["signal"].Int()) +
             ")\n";
    } else if (r.outcome == "hung") {
      out += "  the run said nothing for too long and was stopped\n";
    }
    out += "  log: " + r.log + "\n";
  }
  out += "\n" + std::to_string(results.size()) + " port" + (results.size() == 1 ? "" : "s") + ", " +
         std::to_string(updated) + " updated, in " + std::to_string(WholeSeconds(seconds)) +
         " seconds.\n";
  return out;
}

std::string BatchJson(int status, double seconds, const std::vector<PortResult>& results) {
  JsonValue ports;
  ports.kind = JsonValue::Kind::kArray;
  for (const PortResult& r : results) ports.items.push_back(r.json);
  JsonValue batch;
  batch.kind = JsonValue::Kind::kObject;
  batch.fields = {{"status", JsonValue::Number(status)},
                  {"seconds", JsonValue::Number(WholeSeconds(seconds))},
                  {"ports", ports}};
  return JsonText(batch) + "\n";
}

}  // namespace kivo::cli
