/*
 * Simulates a data logger's text command protocol. OnHostBytes gathers bytes into "\r"-terminated
 * lines, records each one in received_, and sends what AnswerLine returns. AnswerLine computes the
 * normal answer first, so a command takes effect even when an injected rule then replaces or
 * spoils what is sent. New firmware derives a feature set from the token and version
 * (FirmwareCapabilities, then Known) and routes "get -" and "set -" keys through Get and Set, each
 * key gated by a feature; old firmware goes through OldFirmwareAnswer instead. In old firmware's
 * term mode, OnHostBytes hands lines to the radio module rather than answering them.
 */
#include "sim/sim_logger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kivo::sim {
namespace {

// Compared with VersionNumber's result, so "1.65" is the first version that knows "hertz\r" and
// "set -p".
constexpr int kFirstVersionWithPadc = 165;

const std::string kRefused = PromptAnswer("ERROR");
const std::string kOk = PromptAnswer("OK");

// "2.02" -> 202.
int VersionNumber(const std::string& text) {
  int major = 0;
  int minor = 0;
  int patch = 0;
  // Minor and patch are read as single digits; "1.7" yields two fields and gives 170, and text
  // that does not start with a number gives 0, below every threshold.
  int fields = std::sscanf(text.c_str(), "%d.%1d%1d", &major, &minor, &patch);
  if (fields < 2) return 0;
  return major * 100 + minor * 10 + (fields == 3 ? patch : 0);
}

// The capability word the firmware of a type and version is built with.
uint32_t FirmwareCapabilities(const LoggerConfig& c) {
  // Each version test adds bits, so a later version keeps every bit of the earlier ones. E.g. a
  // Tuvar 2.02 gains 0x4000000, which Known reads as the position feature, while a Tuvar 1.19
  // lacks 0x1000000 and knows no logger settings. Any other token gets 0x1005, of which Known
  // reads only the baud bit.
  const int v = VersionNumber(c.version);
  if (c.token == "TUVIM") return c.newFirmware ? 0x371F : 0x331C;
  if (c.token == "TUVAR") {
    uint32_t bits = 0x7737;
    if (v >= 202) bits |= 0x4000000;
    if (v >= 200) bits |= 0x1000000;
    if (v >= 119) bits |= 0x200000;
    if (v >= 118) bits |= 0xC00000;
    if (v >= 114) bits |= 0x70000;
    if (v >= 112) bits |= 0x8800;
    if (v >= 108) bits |= 0x40;
    if (v >= 105) bits |= 0x80;
    return bits;
  }
  if (c.token == "QP") {
    uint32_t bits = 0x4503;
    if (v >= 109) bits |= 0x20000;
    if (v >= 105) bits |= 0x80;
    return bits;
  }
  if (c.token == "ZQ3") return 0x5E3FFF7;
  if (c.token == "QK") return 0x1D3083;  // calibration factors in the short form
  return 0x1005;
}

// A whole decimal integer; false when `text` is anything else.
bool Integer(const std::string& text, long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot take, and anything left over refuses the text.
  return *end == '\0';
}

bool Hexadecimal(const std::string& text, long* value) {
  if (text.empty() || text.size() > 8) return false;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 16);
  return *end == '\0' && *value >= 0;
}

// Exactly `count` integers from 0 to 255, separated by single blanks.
bool Bytes(const std::string& text, std::size_t count, std::vector<int>* values) {
  values->clear();
  std::size_t at = 0;
  while (values->size() < count) {
    std::size_t end = text.find(' ', at);
    long value = 0;
    // A doubled blank yields an empty field, which Integer refuses; too few values fail the size
    // test after the loop.
    if (!Integer(text.substr(at, end == std::string::npos ? end : end - at), &value) || value < 0 ||
        value > 255) {
      return false;
    }
    values->push_back(static_cast<int>(value));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return values->size() == count && text.find(' ', at) == std::string::npos;
}

bool Printable(const std::string& text, std::size_t most, bool blanks) {
  // An empty value is refused, so no setting written through setText can be cleared.
  if (text.empty() || text.size() > most) return false;
  return std::all_of(text.begin(), text.end(), [blanks](char c) {
    return std::isprint(static_cast<unsigned char>(c)) && (blanks || c != ' ');
  });
}

std::string Joined(const int* values, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(values[i]);
  }
  return text;
}

std::string HexText(int value) {
  char text[16];
  // Upper-case and unpadded: a channel of 10 reads "A".
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

// Known fills this positionally, so the field order here must match the order of its initializer.
struct SimLogger::Features {
  bool baud, interval, ports, traitRead, radio, radioMode, calibration, shortCalibration, data,
      build, logger, position, cellular, tuvim;
};

LoggerConfig TuvarConfig(std::string_view version) {
  LoggerConfig config;
  config.version = version;
  return config;
}

LoggerConfig CellularTuvarConfig(std::string_view version) {
  LoggerConfig config = TuvarConfig(version);
  config.name = "CELL1";
  config.storedTrait = 255 - (1 | 8);
  return config;
}

LoggerConfig TuvimConfig(std::string_view version) {
  LoggerConfig config;
  config.token = "TUVIM";
  config.version = version;
  config.name = "TUVIM2";
  return config;
}

LoggerConfig OldTuvimConfig(std::string_view version) {
  LoggerConfig config = TuvimConfig(version);
  config.newFirmware = false;
  config.name = "TUV1";
  return config;
}

LoggerConfig PelorinConfig(std::string_view version) {
  LoggerConfig config;
  config.token = "QP";
  config.version = version;
  config.name = "PEL1";
  return config;
}

LoggerConfig Zq3Config(std::string_view version) {
  LoggerConfig config;
  config.token = "ZQ3";
  config.version = version;
  config.name = "ZQ3A";
  return config;
}

SimLogger::SimLogger(LoggerConfig config) {
  Reset(std::move(config));
}

// Only the configuration, the radio module and term mode are replaced; the partial line, the fault
// rules and the received lines carry over.
void SimLogger::Reset(LoggerConfig config) {
  config_ = std::move(config);
  radio_.reset();
  if (config_.radio) radio_.emplace(*config_.radio);
  term_ = false;
}

void SimLogger::Inject(CommFault fault, std::string_view command, int times) {
  rules_.Add(fault, command, times);
}

void SimLogger::InjectReply(std::string_view bytes, std::string_view command, int times) {
  rules_.AddReply(bytes, command, times);
}

int SimLogger::Count(std::string_view item) const {
  // Counts whole recorded lines equal to item, so a command must be given with its "\r".
  return static_cast<int>(std::count(received_.begin(), received_.end(), item));
}

void SimLogger::OnHostBytes(std::string_view bytes, ReplySink& out) {
  for (char c : bytes) {
    // Once line_ is full, later bytes are dropped, and a "\r" is then not stored but still ends
    // the line.
    if (line_.size() < kMaxCommandLine) line_.push_back(c);
    if (term_ && radio_) {
      // Transparent to the module; only "term\r" is the logger's own.
      if (c != '\r' && line_ != "+++") continue;
      std::string carried;
      carried.swap(line_);
      if (carried == "term\r") {
        received_.push_back(carried);
        term_ = false;
        out.Write("\r>");
        continue;
      }
      std::string answer = radio_->OnBytes(carried, &received_);
      if (!answer.empty()) out.Write(answer);
      continue;
    }
    if (c != '\r') continue;
    std::string line;
    line.swap(line_);
    received_.push_back(line);
    uint32_t newBaud = 0;
    std::string answer = AnswerLine(line, &newBaud);
    if (!answer.empty()) out.Write(answer);
    // The answer is written before the rate changes, so the "\rOK\r>" for "set -baud" precedes the
    // switch.
    if (newBaud != 0) out.SetBaud(newBaud);
  }
}

std::string SimLogger::AnswerLine(const std::string& line, uint32_t* newBaud) {
  *newBaud = 0;
  // Computed before any rule is taken, so a set command changes the settings even when its answer
  // is then replaced.
  std::string answer = NormalAnswer(line, newBaud);
  if (std::optional<CommFaultRules::Rule> rule = rules_.Take(line)) {
    if (rule->raw) {
      *newBaud = 0;
      return rule->bytes;
    }
    if (std::optional<std::string> spoilt = SharedFaultAnswer(rule->fault, line, answer, newBaud)) {
      return *spoilt;
    }
    switch (rule->fault) {
      // Loader states refuse the command and cancel a baud change, though NormalAnswer has already
      // applied the command's effect.
      case CommFault::kLoaderActive:
      case CommFault::kLoaderWaiting:
        *newBaud = 0;
        return kRefused;
      default:
        return answer;  // line faults of the communication device; the logger answers
    }
  }
  return answer;
}

SimLogger::Features SimLogger::Known() const {
  const uint32_t bits = FirmwareCapabilities(config_);
  const bool tuvar = config_.token == "TUVAR";
  return Features{(bits & 0x1) != 0,
                  (bits & 0x10) != 0,
                  (bits & 0x20) != 0,
                  (bits & 0x40) != 0,
                  (bits & 0x100) != 0,
                  (bits & 0x200) != 0 && config_.token != "ZQ3",
                  (bits & 0x10000) != 0,
                  (bits & 0x100000) != 0,
                  (bits & 0x20000) != 0,
                  (bits & 0x40000) != 0,
                  (bits & 0x1000000) != 0,
                  (bits & 0x4000000) != 0,
                  tuvar && (~config_.storedTrait & 0x8) != 0,
                  config_.token == "TUVIM"};
}

std::string SimLogger::NormalAnswer(const std::string& line, uint32_t* newBaud) {
  if (!config_.newFirmware) return OldFirmwareAnswer(line);
  const Features f = Known();
  if (line == "\r") return "\r>";
  if (line == "get -ver\r") return PromptAnswer(config_.token + " " + config_.version);
  if (line == "logout\r") return kOk;
  if (line == "show\r" && f.tuvim) return ShowPage();
  // Drops the trailing "\r": "get -i\r" leaves the body "get -i" and the key "i".
  const std::string body = line.substr(0, line.size() - 1);
  // A blank after the key, as in "get -i x", makes this test fail, and the line is refused further
  // down.
  if (body.rfind("get -", 0) == 0 && body.find(' ', 5) == std::string::npos) {
    return Get(body.substr(5), f);
  }
  if (body.rfind("set -", 0) == 0) {
    const std::size_t blank = body.find(' ', 5);
    // A set needs a blank after its key; "set -lat " passes with an empty value, which Set treats
    // as clearing the latitude.
    if (blank == std::string::npos) return kRefused;
    const std::string key = body.substr(5, blank - 5);
    const std::string value = body.substr(blank + 1);
    if (key == "baud") {
      long code = -1;
      // The code indexes kBaudByCode, so code 3 picks its fourth entry; a code outside the table
      // is refused.
      if (!f.baud || !Integer(value, &code) || code < 0 ||
          code >= static_cast<long>(std::size(kBaudByCode))) {
        return kRefused;
      }
      *newBaud = kBaudByCode[code];
      return kOk;
    }
    return Set(key, value, f);
  }
  return kRefused;
}

std::string SimLogger::Get(const std::string& key, const Features& f) {
  const LoggerConfig& c = config_;
  auto text = [](const std::string& value) { return PromptAnswer(value); };
  auto number = [](long value) { return PromptAnswer(std::to_string(value)); };
  if (key == "i") return text(c.name);
  if (key == "sn") return text(c.serialNumber);
  if (f.logger) {
    if (key == "devid") return text(c.deviceId);
    if (key == "report") return number(c.reportMode);
    if (key == "depth") return text(Joined(c.depths.data(), c.depths.size()));
    if (key == "tz") return number(c.timeZone);
    if (key == "site") return text(c.site);
  }
  if (f.position) {
    if (key == "lat") return text(c.latitude);
    if (key == "long") return text(c.longitude);
  }
  if (f.interval) {
    if (key == "w") return number(c.wakeInterval);
    if (key == "padc") return number(c.padcRate);
  }
  if (f.ports && key == "ports") return text(Joined(c.ports.data(), c.ports.size()));
  if (f.traitRead && key == "trait") return number(c.storedTrait);
  if (f.radioMode && key == "r") return number(c.radioMode);
  if (f.data && key == "data") return number(c.dataParameter);
  if (f.build && key == "build") return text(c.build);
  if (f.calibration && (key == "adc30" || key == "adc15")) {
    const std::array<int, 11>& adc = key == "adc30" ? c.adc30 : c.adc15;
    if (!f.shortCalibration) return text(Joined(adc.data(), adc.size()));
    // The short form gives both first values and their sum modulo 256: 100 and 101 read as "100
    // 101 201".
    const int shortForm[3] = {adc[0], adc[1], (adc[0] + adc[1]) % 256};
    return text(Joined(shortForm, 3));
  }
  if (f.radio && (key == "rch" || key == "rsch" || key == "rver")) return RadioGet(key);
  if (f.cellular) {
    if (key == "apn") return text(c.apn);
    if (key == "user") return text(c.apnUser);
    if (key == "passwd") return text(c.apnPassword);
    // Only one of the two key names is known, chosen by authKeyIsTeakey.
    if (key == (c.authKeyIsTeakey ? "teakey" : "authkey")) return text(c.authKey);
    if (key == "host") return text(c.host);
    if (key == "ipport") return number(c.ipPort);
  }
  return kRefused;
}

std::string SimLogger::Set(const std::string& key, const std::string& value, const Features& f) {
  LoggerConfig& c = config_;
  long n = 0;
  auto setText = [&](std::string* field, std::size_t most, bool blanks) {
    if (!Printable(value, most, blanks)) return kRefused;
    *field = value;
    return kOk;
  };
  auto setNumber = [&](int* field, long lowest, long highest) {
    if (!Integer(value, &n) || n < lowest || n > highest) return kRefused;
    *field = static_cast<int>(n);
    return kOk;
  };
  auto setBytes = [&](std::array<int, 5>* field) {
    std::vector<int> values;
    if (!Bytes(value, 5, &values)) return kRefused;
    std::copy(values.begin(), values.end(), field->begin());
    return kOk;
  };
  if (key == "i") return setText(&c.name, 8, false);
  if (key == "sn") return setText(&c.serialNumber, 15, false);
  if (f.logger) {
    if (key == "devid") return setText(&c.deviceId, 8, false);
    if (key == "report") return setNumber(&c.reportMode, 0, 255);
    if (key == "depth") return setBytes(&c.depths);
    if (key == "tz") return setNumber(&c.timeZone, -48, 56);
    if (key == "site") return setText(&c.site, 25, true);
    // Writing "trait" depends on the logger feature, while reading it depends on traitRead.
    if (key == "trait") return setNumber(&c.storedTrait, 0, 255);
  }
  if (f.position && (key == "lat" || key == "long")) {
    std::string* field = key == "lat" ? &c.latitude : &c.longitude;
    if (value.empty()) {
      field->clear();
      return kOk;
    }
    char* end = nullptr;
    double degrees = std::strtod(value.c_str(), &end);
    const double limit = key == "lat" ? 90 : 180;
    // The text is stored as written once it parses entirely within ±90 for latitude or ±180 for
    // longitude; "91" and "46.5x" are both refused as a latitude.
    if (*end != '\0' || degrees < -limit || degrees > limit) return kRefused;
    *field = value;
    return kOk;
  }
  if (f.interval) {
    if (key == "w") return setNumber(&c.wakeInterval, 0, 86400);
    if (key == "padc") return setNumber(&c.padcRate, 0, 100000);
  }
  if (f.ports && key == "ports") return setBytes(&c.ports);
  if (f.radioMode && key == "r") return setNumber(&c.radioMode, 0, 255);
  if (f.data && key == "data") return setNumber(&c.dataParameter, -32768, 32767);
  if (f.build && key == "build") return setText(&c.build, 16, false);
  if (f.calibration && (key == "adc30" || key == "adc15")) {
    std::array<int, 11>& adc = key == "adc30" ? c.adc30 : c.adc15;
    std::vector<int> values;
    const std::size_t count = f.shortCalibration ? 3 : 11;
    if (!Bytes(value, count, &values)) return kRefused;
    int sum = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) sum += values[i];
    // The last value must equal the sum of the others modulo 256; the defaults hold, since 100 to
    // 109 sum to 1045 and 1045 % 256 is 21.
    if (sum % 256 != values.back()) return kRefused;
    // The short form sets only the first two numbers and keeps the other eight.
    if (f.shortCalibration) {
      adc[0] = values[0];
      adc[1] = values[1];
    } else {
      std::copy(values.begin(), values.end(), adc.begin());
    }
    int all = 0;
    for (int i = 0; i < 10; ++i) all += adc[i];
    // The stored check value is recomputed over all ten: short "110 111 221" on the defaults
    // raises the sum to 1065 and the check to 41.
    adc[10] = all % 256;
    return kOk;
  }
  if (f.radio && (key == "rch" || key == "rsch")) return RadioSet(key, value);
  if (f.cellular) {
    if (key == "apn") return setText(&c.apn, 35, false);
    if (key == "user") return setText(&c.apnUser, 35, false);
    if (key == "passwd") return setText(&c.apnPassword, 35, false);
    if (key == (c.authKeyIsTeakey ? "teakey" : "authkey")) {
      // Exactly 32 hexadecimal digits, of either case.
      if (value.size() != 32 || !std::all_of(value.begin(), value.end(), [](char ch) {
            return std::isxdigit(static_cast<unsigned char>(ch)) != 0;
          })) {
        return kRefused;
      }
      c.authKey = value;
      return kOk;
    }
    if (key == "host") return setText(&c.host, 63, false);
    if (key == "ipport") return setNumber(&c.ipPort, 0, 65535);
  }
  return kRefused;
}

std::string SimLogger::RadioGet(const std::string& key) {
  if (!radio_) return PromptAnswer("No Radio");
  const RadioModuleConfig& r = radio_->Config();
  std::string value = key == "rch"    ? HexText(r.channel)
                      : key == "rsch" ? HexText(r.subChannel)
                                      : r.version;
  // A Tuvim acknowledges before it gives the value.
  return PromptAnswer(Known().tuvim ? "OK\r" + value : value);
}

std::string SimLogger::RadioSet(const std::string& key, const std::string& value) {
  if (!radio_) return PromptAnswer("No Radio");
  long n = 0;
  RadioModuleConfig& r = radio_->Config();
  // Both keys take hexadecimal: "set -rch A" is 10 and refused, above channel 6.
  if (!Hexadecimal(value, &n)) return kRefused;
  if (key == "rch") {
    if (n > 6) return kRefused;
    r.channel = static_cast<int>(n);
  } else {
    if (n > 0xFFFF) return kRefused;
    r.subChannel = static_cast<int>(n);
  }
  return Known().tuvim ? PromptAnswer("OK\r\rOK") : kOk;
}

std::string SimLogger::OldFirmwareAnswer(const std::string& line) {
  // Worked out again for each line, so a change to config_.version applies from the next line.
  const bool padc = VersionNumber(config_.version) >= kFirstVersionWithPadc;
  if (line == "\r") return "\r>";
  if (line == "show\r") return ShowPage();
  if (line == "hertz\r" && padc) return PromptAnswer(std::to_string(config_.padcRate));
  // Needs a radio module; the empty answer writes nothing, and OnHostBytes passes later lines to
  // the module.
  if (line == "term\r" && radio_) {
    term_ = true;
    return {};
  }
  const std::string body = line.substr(0, line.size() - 1);
  // A body shorter than the search start gives npos and is refused.
  const std::size_t blank = body.find(' ', 5);
  if (body.rfind("set -", 0) != 0 || blank == std::string::npos) return kRefused;
  const std::string key = body.substr(5, blank - 5);
  const std::string value = body.substr(blank + 1);
  long n = 0;
  // Old firmware answers an accepted write with its bare prompt.
  if (key == "i" && Printable(value, 8, false)) {
    config_.name = value;
    return "\r>";
  }
  // "p" maps to a field only from 1.65; any other unknown key leaves nullptr and is refused.
  int* field = key == "w"           ? &config_.wakeInterval
               : key == "p" && padc ? &config_.padcRate
               : key == "r"         ? &config_.radioMode
                                    : nullptr;
  // Any non-negative integer is taken, with no upper bound.
  if (field == nullptr || !Integer(value, &n) || n < 0) return kRefused;
  *field = static_cast<int>(n);
  return "\r>";
}

std::string SimLogger::ShowPage() const {
  char page[256];
  // snprintf truncates a page longer than 255 characters.
  std::snprintf(page, sizeof page, "ID: %s\rVersion: %s\rRadio: %d\rWake: %d\rResets: %d",
                config_.name.c_str(), config_.version.c_str(), config_.radioMode,
                config_.wakeInterval, config_.resets);
  return PromptAnswer(page);
}

}  // namespace kivo::sim
