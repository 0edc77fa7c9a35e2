#include "sdi12/sdi_replies.h"

#include <cctype>

#include "sdi12/kivo_sdi12.h"
#include "sdi12/sdi_internal.h"

namespace kivo::sdi {
namespace {

// Where the three version digits stand in an identification answer: after the
// address, the two-digit SDI-12 version, the 8-character vendor and 6-character model.
constexpr std::size_t kVersionOffset = 17;
constexpr std::size_t kVersionDigits = 3;
constexpr std::size_t kIdentityOffset = 3;

// Default second calibrations, as an answer line with the placeholder address "a".
constexpr const char* kOldDefault = "a 1 1.44832 1.91683 2.35961 2.991";
constexpr const char* kQ3Default = "a 1 1.39619 2.03054 2.54573 2.9907";
constexpr const char* kQ5ADefault = "a 1 1.4724 2.03944 2.5652 2.9907";
constexpr std::size_t kShortestSecondCalibration = 9;

// A decimal number of at most three digits from the start of `text` (leading blanks
// skipped), stopping at the first non-digit; 0 when there is none.
uint32_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint32_t value = 0;
  for (std::size_t digits = 0;
       i < text.size() && digits < 3 && std::isdigit(static_cast<unsigned char>(text[i]));
       ++i, ++digits) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return value;
}

// The default a sensor of this type and version gets when it gives no usable
// second calibration, or null when its own answer stands.
const char* DefaultSecondCalibration(uint8_t type, uint32_t version) {
  if (IsQ3(type)) {
    if (version < 356) return kOldDefault;
    if (version <= 399) return kQ3Default;
    return nullptr;
  }
  if (type == 119) {
    if (version <= 352) return kOldDefault;
    if (version <= 401) return kQ5ADefault;
  }
  return nullptr;
}

// Firmware of these versions shipped with new default values; a sensor that still
// reports the old defaults gets the new ones.
const char* ReplacementForOldDefault(uint8_t type, uint32_t version) {
  if (IsQ3(type) && version >= 356 && version <= 399) return kQ3Default;
  if (type == 119 && version >= 353 && version <= 401) return kQ5ADefault;
  return nullptr;
}

}  // namespace

Identification ParseIdentification(std::string_view answer) {
  Identification id;
  id.address = answer.empty() ? '\0' : answer[0];
  std::string_view identity =
      answer.size() > kIdentityOffset ? answer.substr(kIdentityOffset) : std::string_view();
  identity = identity.substr(0, identity.find('\r'));
  id.identity = std::string(identity.substr(0, kSdiIdentityChars));
  id.version = answer.size() > kVersionOffset
                   ? LeadingNumber(answer.substr(kVersionOffset, kVersionDigits))
                   : 0;
  return id;
}

bool ParseSerialNumber(std::string_view answer, std::string* sn) {
  if (answer.size() > 1 && answer[1] == '\r') return false;
  *sn = AnswerData(answer, kSdiReplyBytes);
  return true;
}

SensorTypeAnswer ParseSensorType(std::string_view answer) {
  const std::string data = AnswerData(answer, 3);
  SensorTypeAnswer parsed;
  if (!data.empty() && std::isdigit(static_cast<unsigned char>(data[0]))) {
    parsed.numeric = true;
    parsed.type = static_cast<uint8_t>(LeadingNumber(data));
  } else {
    parsed.type = data.empty() ? 0 : static_cast<uint8_t>(data[0]);
  }
  return parsed;
}

std::string ParseFirstCalibration(uint8_t type, std::string answer, bool* rewritten) {
  *rewritten = IsQ3(type) && RemoveMinusOnes(answer);
  return AnswerData(answer, kSdiCalibrationChars);
}

std::string ParseSecondCalibration(uint8_t type, uint32_t version, int result,
                                   std::string_view answer, bool* defaulted) {
  *defaulted = false;
  if (result < 0 || answer.size() < kShortestSecondCalibration) {
    if (const char* fallback = DefaultSecondCalibration(type, version)) {
      answer = fallback;
      result = 1;
      *defaulted = true;
    }
  }
  if (const char* replacement = ReplacementForOldDefault(type, version)) {
    if (result > 0 &&
        AnswerData(answer, kSdiCalibrationChars) == AnswerData(kOldDefault, kSdiCalibrationChars)) {
      answer = replacement;
      *defaulted = true;
    }
  }
  return AnswerData(answer, kSdiCalibrationChars);
}

}  // namespace kivo::sdi
