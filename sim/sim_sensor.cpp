/*
 * Simulates the sensor on top of its loader's flash. Every read of address, type, serial number or
 * calibrations goes through Load, which decodes the information memory. Every change goes through
 * Store, which re-encodes it, so the loader erasing that memory shows at once. Command filters
 * each bus command through the fault settings and the address, then Answer or ApplyWrite builds
 * the reply. The loader's restart hook OnRestart sets the running version and counts a restart,
 * which turns on the after-reflash faults.
 */
#include "sim/sim_sensor.h"

#include <algorithm>
#include <cstdio>

#include "loader/embedded_image.h"
#include "loader/image_self_check.h"
#include "loader/image_text.h"

namespace kivo::sim {
namespace {

// Information memory: segment 0 holds "KVSS", the address, the type and the serial
// number; segments 1 to 3 each hold one calibration as a length byte and its text.
constexpr uint32_t kSettingsSegment = SimFlash::kInfoStart;
// Each starts one segment further on, in the order calibration, calibration2, calibrationXO.
constexpr uint32_t kCalibrationSegment[3] = {
    SimFlash::kInfoStart + SimFlash::kInfoSegmentBytes,
    SimFlash::kInfoStart + 2 * SimFlash::kInfoSegmentBytes,
    SimFlash::kInfoStart + 3 * SimFlash::kInfoSegmentBytes,
};
constexpr char kMagic[4] = {'K', 'V', 'S', 'S'};
// Seven header bytes precede the serial number: four of magic, then address, type and length.
constexpr std::size_t kSerialNumberRoom = SimFlash::kInfoSegmentBytes - 7;
// One length byte precedes each calibration text.
constexpr std::size_t kCalibrationRoom = SimFlash::kInfoSegmentBytes - 1;

// Where an image keeps its constants: from the self-check descriptor up to the
// loader's area. The firmware's name ("BRN22 1.07") stands there as text.
constexpr uint32_t kConstantsStart = kSelfCheckDescriptorAddress;
constexpr uint32_t kConstantsEnd = SimFlash::kLoaderStart;

// resize both pads and truncates: "ab" at width 4 becomes "ab  ", "abcdef" becomes "abcd".
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The version the firmware in flash names: a NUL-terminated text ending in a blank
// and "d.dd" among its constants (1.07 gives 107); nullopt when there is none.
std::optional<uint32_t> VersionNamedInFlash(const SimFlash& flash) {
  const std::vector<uint8_t> bytes = flash.Read(kConstantsStart, kConstantsEnd - kConstantsStart);
  // Starts at 5 so the five bytes before a NUL exist, and the first match in address order wins: "
  // 1.07\0" gives 1*100 + 0*10 + 7 = 107.
  for (std::size_t end = 5; end < bytes.size(); ++end) {
    if (bytes[end] != 0) continue;
    const char* v = reinterpret_cast<const char*>(&bytes[end - 5]);
    if (v[0] == ' ' && IsDigit(v[1]) && v[2] == '.' && IsDigit(v[3]) && IsDigit(v[4])) {
      return static_cast<uint32_t>((v[1] - '0') * 100 + (v[3] - '0') * 10 + (v[4] - '0'));
    }
  }
  return std::nullopt;
}

// Whether a command of this name and value writes to the sensor.
bool IsWrite(std::string_view name, std::string_view value) {
  // Without a value "X#" and "XO" are reads, so only a value makes them writes; "X9" with nothing
  // after it still counts as a write.
  if (name == "X#" || name == "XO") return !value.empty();
  return name == "X5" || name == "Xb" || name == "X9" || name == "A";
}

bool IsAddress(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The name a command goes by in the fault lists, and the value it carries.
void Split(std::string_view body, std::string* name, std::string_view* value) {
  // "X5abc" gives "X5" and "abc", "A1" gives "A" and "1", "post" gives "post" and no value, and an
  // empty body gives an empty name.
  if (body.size() >= 2 && body[0] == 'X') {
    *name = std::string(body.substr(0, 2));
    *value = body.substr(2);
  } else if (!body.empty() && body[0] == 'A') {
    *name = "A";
    *value = body.substr(1);
  } else {
    *name = std::string(body);
    *value = {};
  }
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

const char* LoaderStateName(LoaderState state) {
  switch (state) {
    case LoaderState::kNotRunning:
      return "not running";
    case LoaderState::kWaitingForConnection:
      return "waiting for a connection";
    case LoaderState::kCommandMode:
      return "command mode";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

}  // namespace

SimSensor::SimSensor(SimSensorConfig config)
    : config_(std::move(config)), loader_([] {
        SimLoaderConfig loader;
        // The sensor starts in its firmware, not in the loader.
        loader.initialState = LoaderState::kNotRunning;
        return loader;
      }()) {
  version_ = config_.version;
  // The loader calls this when it restarts the sensor into the firmware it holds.
  loader_.onRestart = [this] { OnRestart(); };
  SimFlash& flash = loader_.Flash();
  if (config_.firmwareInPlace) {
    const EmbeddedImage& image = EmbeddedFirmware();
    // An image text that does not decode loads no sections, but the vectors are written either
    // way.
    if (auto sections = DecodeImageText(std::string_view(image.text, image.length))) {
      for (const ImageSection& section : *sections) flash.Load(section.address, section.bytes);
    }
    std::array<uint16_t, SimFlash::kVectorCount> words{};
    for (int i = 0; i < SimFlash::kVectorCount; ++i) {
      words[i] = static_cast<uint16_t>(image.vectors[i]);
    }
    flash.WriteVectors(words);
  }
  Settings initial;
  initial.address = config_.address;
  initial.type = config_.type;
  initial.sn = config_.sn;
  initial.calibration = config_.calibration;
  initial.calibration2 = config_.calibration2;
  initial.calibrationXO = config_.calibrationXO;
  // A value too long for its segment makes Store leave the information memory as it was.
  Store(initial);
}

// --- information memory ---

SimSensor::Settings SimSensor::Factory() const {
  // Only the type comes from the configuration; address '0' and the empty serial number and
  // calibrations are the struct's defaults. With noType after a reflash the type is 0, which
  // "aX8!" answers with the address alone.
  Settings factory;
  factory.type = faults_.afterReflash.noType && Reflashed() ? 0 : config_.type;
  return factory;
}

SimSensor::Settings SimSensor::Load() const {
  const SimFlash& flash = loader_.Flash();
  const std::vector<uint8_t> head = flash.Read(kSettingsSegment, SimFlash::kInfoSegmentBytes);
  // Without the magic, the calibration segments count as factory defaults too.
  if (!std::equal(std::begin(kMagic), std::end(kMagic), head.begin())) return Factory();
  Settings settings;
  settings.address = static_cast<char>(head[4]);
  settings.type = head[5];
  // The stored length is clamped to the room, so a stray length byte cannot read past the segment.
  const std::size_t snLength = std::min<std::size_t>(head[6], kSerialNumberRoom);
  settings.sn.assign(head.begin() + 7, head.begin() + 7 + static_cast<long>(snLength));
  std::string* calibrations[3] = {&settings.calibration, &settings.calibration2,
                                  &settings.calibrationXO};
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> segment =
        flash.Read(kCalibrationSegment[i], SimFlash::kInfoSegmentBytes);
    if (segment[0] == SimFlash::kErased) continue;  // never written
    const std::size_t length = std::min<std::size_t>(segment[0], kCalibrationRoom);
    calibrations[i]->assign(segment.begin() + 1, segment.begin() + 1 + static_cast<long>(length));
  }
  return settings;
}

// Rewrites the segments whose contents change, erasing each first as flash needs.
// False when a value does not fit its segment (nothing is changed then).
bool SimSensor::Store(const Settings& settings) {
  // All four values are checked before anything is erased.
  if (settings.sn.size() > kSerialNumberRoom || settings.calibration.size() > kCalibrationRoom ||
      settings.calibration2.size() > kCalibrationRoom ||
      settings.calibrationXO.size() > kCalibrationRoom) {
    return false;
  }
  std::vector<std::vector<uint8_t>> images;
  std::vector<uint8_t> head(kMagic, kMagic + 4);
  head.push_back(static_cast<uint8_t>(settings.address));
  head.push_back(static_cast<uint8_t>(settings.type));
  // Serial number "00123" gives a 12-byte head: 4 magic bytes, the address, the type, length 5,
  // then the five characters.
  head.push_back(static_cast<uint8_t>(settings.sn.size()));
  const std::vector<uint8_t> sn = Bytes(settings.sn);
  head.insert(head.end(), sn.begin(), sn.end());
  images.push_back(head);
  for (const std::string* text :
       {&settings.calibration, &settings.calibration2, &settings.calibrationXO}) {
    std::vector<uint8_t> segment{static_cast<uint8_t>(text->size())};
    const std::vector<uint8_t> bytes = Bytes(*text);
    segment.insert(segment.end(), bytes.begin(), bytes.end());
    images.push_back(segment);
  }
  SimFlash& flash = loader_.Flash();
  const uint32_t starts[4] = {kSettingsSegment, kCalibrationSegment[0], kCalibrationSegment[1],
                              kCalibrationSegment[2]};
  for (int i = 0; i < 4; ++i) {
    // Compares only as many bytes as the new image has. A segment already holding it is neither
    // erased nor programmed, and old bytes past a shorter value are cut off by the length byte.
    if (flash.Read(starts[i], images[i].size()) == images[i]) continue;
    flash.EraseSegment(starts[i]);
    flash.Program(starts[i], images[i]);
  }
  return true;
}

// --- the bus ---

void SimSensor::Break() {
  // The flag is consumed by the next Command, whatever that command gets.
  received_.push_back("|");
  breakSeen_ = true;
}

void SimSensor::PowerCycle() {
  breakSeen_ = false;
  // The version is not touched here; only OnRestart changes it.
  loader_.Wake();
  loader_.SetState(FirmwareIntact() ? LoaderState::kNotRunning
                                    : LoaderState::kWaitingForConnection);
}

SimEndpoint* SimSensor::Loader() {
  return config_.hasLoader ? &loader_ : nullptr;
}

std::string SimSensor::Command(std::string_view command) {
  received_.emplace_back(command);
  // Taken and cleared before any check, so a break helps only the very next command, even one that
  // goes unanswered.
  const bool afterBreak = breakSeen_;
  breakSeen_ = false;
  // While the loader waits or is in command mode, the firmware is not running and the bus gets
  // nothing.
  if (faults_.silent || loader_.State() != LoaderState::kNotRunning) return {};
  if (faults_.onlyAfterBreak && !afterBreak) return {};
  // A command needs an address and the final "!": "0!" is the shortest.
  if (command.size() < 2 || command.back() != '!') return {};

  const Settings settings = Load();
  const char addressed = command[0];
  // The reply carries the stored address, so "?I!" to sensor 0 is answered with "0" in front.
  if (addressed != '?' && addressed != settings.address) return {};
  // "0X5abc!" gives the body "X5abc".
  const std::string_view body = command.substr(1, command.size() - 2);
  if (faults_.onlyProbe && !body.empty()) return {};
  std::string name;
  std::string_view value;
  Split(body, &name, &value);
  // ignored is checked before refused, and both come before the after-reflash faults.
  if (faults_.ignored.count(name) != 0) return {};

  std::string answer;
  if (faults_.refused.count(name) != 0) {
    answer = std::string(1, settings.address) + "ERROR\r\n";
  } else if (std::optional<std::string> faulty = ReflashFault(settings.address, name, value)) {
    answer = *faulty;
  } else {
    answer = Answer(settings.address, body);
  }
  // Only non-empty answers use up a drop, so unanswered commands leave the count as it was.
  if (!answer.empty() && faults_.dropAnswers > 0) {
    --faults_.dropAnswers;
    return {};
  }
  return answer;
}

std::string SimSensor::Answer(char address, std::string_view body) {
  const std::string a(1, address);
  std::string name;
  std::string_view value;
  Split(body, &name, &value);
  const Settings settings = Load();

  if (body.empty()) return a + "\r\n";
  if (name == "I") return Identification(address) + "\r\n";
  // Checks the flash on every call, so damage the loader leaves shows at once.
  if (name == "post") return a + (FirmwareIntact() ? "Code Good" : "Code Corrupt") + "\r\n";
  if (name == "B") {
    if (!config_.hasLoader) return a + "No BSL\r\n";
    // The answer goes out, then the firmware jumps into the loader.
    loader_.SetState(LoaderState::kWaitingForConnection);
    return a + "\r\n";
  }
  if (name == "A") {
    // Anything but one letter or digit goes unanswered.
    if (value.size() != 1 || !IsAddress(value[0])) return {};
    Settings changed = settings;
    changed.address = value[0];
    // On success the reply already uses the new address, so "0A5!" gets "5"; when Store fails the
    // old address answers and nothing changes.
    return Store(changed) ? std::string(1, value[0]) + "\r\n" : a + "\r\n";
  }
  auto data = [&a](const std::string& text) {
    // An empty value is answered with the address alone: "0" rather than "0 ".
    return (text.empty() ? a : a + " " + text) + "\r\n";
  };
  if (name == "X4" && value.empty()) return data(settings.calibration);
  if (name == "Xa" && value.empty()) return data(settings.calibration2);
  if (name == "XO" && value.empty()) return data(settings.calibrationXO);
  // Unlike the calibrations, the serial number follows the address with no blank.
  if (name == "X#" && value.empty()) return a + settings.sn + "\r\n";
  if (name == "X8" && value.empty()) {
    if (settings.type == 0) return a + "\r\n";  // no type to report
    // Type 92 answers "0 92" when numeric, else the single character with code 92.
    return config_.typeIsNumeric ? a + " " + std::to_string(settings.type) + "\r\n"
                                 : a + static_cast<char>(settings.type) + "\r\n";
  }
  // XO and X# without a value were answered as reads above, so only their writes get here; X5 or
  // Xb with an empty value stores an empty calibration.
  if (name == "X5" || name == "Xb" || name == "XO" || name == "X#" || name == "X9") {
    return ApplyWrite(address, name, value);
  }
  return {};  // not a command this sensor knows: SDI-12 sensors stay quiet
}

std::string SimSensor::ApplyWrite(char address, std::string_view name, std::string_view value) {
  const std::string a(1, address);
  // Refused before anything is loaded or changed.
  if (faults_.refuseWrites) return a + "ERROR\r\n";
  Settings changed = Load();
  if (name == "X5") changed.calibration = value;
  if (name == "Xb") changed.calibration2 = value;
  if (name == "XO") changed.calibrationXO = value;
  if (name == "X#") changed.sn = value;
  if (name == "X9") {
    // " <digits>" or " <character>".
    if (value.size() < 2 || value[0] != ' ') return a + "ERROR\r\n";
    const std::string_view code = value.substr(1);
    int type = 0;
    // A single character is taken as itself, so " 5" stores 53, the code of '5', while " 92"
    // stores 92.
    if (code.size() == 1) {
      type = static_cast<unsigned char>(code[0]);
    } else if (std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      type = std::stoi(std::string(code));
    }
    // Text that is neither one character nor all digits leaves type 0 and is refused.
    if (type <= 0 || type > 255) return a + "ERROR\r\n";
    changed.type = type;
  }
  // Store fails only when a value overflows its segment.
  return a + (Store(changed) ? "OK" : "ERROR") + "\r\n";
}

std::optional<std::string> SimSensor::ReflashFault(char address, std::string_view name,
                                                   std::string_view value) const {
  const SimReflashFaults& faults = faults_.afterReflash;
  // Nothing applies before the first restart by the loader, nor to reads.
  if (!Reflashed() || !IsWrite(name, value)) return std::nullopt;
  const std::string n(name);
  // An empty string here makes Command send nothing, without using up a drop.
  if (faults.ignore.count(n) != 0) return std::string();
  if (faults.refuse.count(n) != 0) return std::string(1, address) + "ERROR\r\n";
  if (faults.drop.count(n) != 0) {
    if (name != "A") return std::string(1, address) + "OK\r\n";
    // An address change is answered by the new address, as if it had been taken.
    return value.size() == 1 && IsAddress(value[0]) ? std::string(value) + "\r\n" : std::string();
  }
  return std::nullopt;
}

std::string SimSensor::Identification(char address) const {
  char digits[8];
  // Only the last three digits fit: 107 gives "107", 1042 gives "042".
  std::snprintf(digits, sizeof digits, "%03u", version_ % 1000);
  return std::string(1, address) + Pad(config_.sdiVersion, 2) + Pad(config_.vendor, 8) +
         Pad(config_.model, 6) + digits + config_.identificationRest;
}

// --- restart and the firmware check ---

void SimSensor::OnRestart() {
  ++restarts_;
  // A configured updated version wins over what the flash names.
  if (config_.updatedVersion != 0) {
    version_ = config_.updatedVersion;
  } else {
    version_ = VersionNamedInFlash(loader_.Flash()).value_or(kEmbeddedImageVersion);
  }
  // The damage comes after the version is taken, so the version reads the image as the loader left
  // it.
  if (faults_.corruptReflash) DamageImage();
}

// Flips a byte inside the first range the image's self-check covers.
void SimSensor::DamageImage() {
  SimFlash& flash = loader_.Flash();
  // Falls back to the main area's start when the descriptor's magic is missing.
  uint32_t at = SimFlash::kMainStart;
  const std::vector<uint8_t> magic = flash.Read(kSelfCheckDescriptorAddress, 4);
  if (std::equal(kSelfCheckMagic.begin(), kSelfCheckMagic.end(), magic.begin())) {
    const std::vector<uint8_t> start = flash.Read(kSelfCheckDescriptorAddress + 8, 4);
    // The range's start is stored little-endian at offset 8 of the descriptor.
    at = start[0] | (start[1] << 8) | (start[2] << 16) | (static_cast<uint32_t>(start[3]) << 24);
  }
  // XOR with a non-zero constant always changes the byte.
  flash.Load(at, {static_cast<uint8_t>(flash.Read(at) ^ 0x5A)});
}

bool SimSensor::FirmwareIntact() const {
  const SimFlash& flash = loader_.Flash();
  return VerifyImageSelfCheck([&flash](uint32_t address) { return flash.Read(address); });
}

// --- state ---

char SimSensor::Address() const {
  // Each accessor loads from flash again, so it follows erasures and writes at once.
  return Load().address;
}
std::string SimSensor::SerialNumber() const {
  return Load().sn;
}
std::string SimSensor::Calibration() const {
  return Load().calibration;
}
std::string SimSensor::Calibration2() const {
  return Load().calibration2;
}
std::string SimSensor::CalibrationXO() const {
  return Load().calibrationXO;
}
int SimSensor::Type() const {
  return Load().type;
}

int SimSensor::Count(std::string_view item) const {
  return static_cast<int>(std::count(received_.begin(), received_.end(), item));
}

SimSensorState SimSensor::State() const {
  const Settings settings = Load();
  SimSensorState state;
  state.address = settings.address;
  state.sn = settings.sn;
  state.calibration = settings.calibration;
  state.calibration2 = settings.calibration2;
  state.calibrationXO = settings.calibrationXO;
  state.type = settings.type;
  state.typeIsNumeric = config_.typeIsNumeric;
  state.version = version_;
  state.identification = Identification(settings.address);
  state.hasLoader = config_.hasLoader;
  state.loaderState = LoaderStateName(loader_.State());
  // True only when the whole information range reads as erased.
  state.settingsErased =
      loader_.Flash().IsErased(SimFlash::kInfoStart, SimFlash::kInfoEnd - SimFlash::kInfoStart);
  state.firmwareIntact = FirmwareIntact();
  state.restarts = restarts_;
  return state;
}

nlohmann::ordered_json StateObject(const SimSensorState& state) {
  // ordered_json keeps the keys in this order in the text.
  return {{"address", std::string(1, state.address)}, {"sn", state.sn},
          {"calibration", state.calibration},         {"calibration2", state.calibration2},
          {"calibrationXO", state.calibrationXO},     {"type", state.type},
          {"typeIsNumeric", state.typeIsNumeric},     {"version", state.version},
          {"identification", state.identification},   {"hasLoader", state.hasLoader},
          {"loaderState", state.loaderState},         {"settingsErased", state.settingsErased},
          {"firmwareIntact", state.firmwareIntact},   {"restarts", state.restarts}};
}

std::string JsonText(const nlohmann::ordered_json& object) {
  // An indent of -1 writes one line, and invalid UTF-8 is replaced rather than throwing.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string ToJson(const SimSensorState& state) {
  return JsonText(StateObject(state));
}

}  // namespace kivo::sim
