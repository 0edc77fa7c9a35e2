// The sensor's identification, address, serial number and type.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "sdi12/kivo_sdi12.h"
#include "sdi12/sdi_internal.h"

namespace kivo {
namespace {

using sdi::Answer;
using sdi::Send;

// Where the three version digits stand in an identification answer: after the
// address, the two-digit SDI-12 version, the 8-character vendor and 6-character model.
constexpr std::size_t kVersionOffset = 17;
// The version is at most three digits, so LeadingNumber returns below 1000 here. For example,
// "12a" gives 12 and "abc" gives 0.
constexpr std::size_t kVersionDigits = 3;
// The identity begins after the address and the two-character SDI-12 version.
constexpr std::size_t kIdentityOffset = 3;

// A decimal number from the start of `text` (leading blanks skipped), stopping at
// the first non-digit; 0 when there is none.
uint32_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint32_t value = 0;
  // No overflow guard: each digit multiplies the value by ten, so callers must keep the text
  // short.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  return value;
}

}  // namespace

// Fills the context's address, identity and version, and returns the version, so a return of 0
// means the answer had no version digits. For example, an answer of 17 characters or fewer yields
// version 0, and an empty answer also gives address '\0'.
int SDIGetSensorVersion(KivoSDI12& sdi) {
  const Answer answer = Send(sdi, "?I!");
  if (answer.result < 0) {
    sdi::Log(sdi, "SDIGetSensorVersion received error %i", answer.result);
    return answer.result;
  }
  const std::string_view text = answer.text;
  sdi.address = text.empty() ? '\0' : text[0];
  std::string_view identity = text.size() > kIdentityOffset ? text.substr(kIdentityOffset) : "";
  // Without a carriage return, find gives npos and the whole remainder is kept.
  identity = identity.substr(0, identity.find('\r'));
  sdi.identity = std::string(identity.substr(0, kSdiIdentityChars));
  sdi.version =
      text.size() > kVersionOffset ? LeadingNumber(text.substr(kVersionOffset, kVersionDigits)) : 0;
  sdi::Log(sdi, "SDIGetSensorVersion found sensor info: %s", sdi.identity.c_str());
  return static_cast<int>(sdi.version);
}

// The command always addresses '0', as "0A<new>!". Success means the answer starts with the new
// address.
int SDISetSensorAddress(KivoSDI12& sdi, char newAddress) {
  if (!sdi::FitsInCommand(std::string_view(&newAddress, 1))) {
    sdi::Log(sdi, "SDISetSensorAddress refused address code %d: it cannot be sent in a command",
             static_cast<unsigned char>(newAddress));
    return kSdiValueTooLong;
  }
  // "0A", the address, "!" and the terminator need 5 of the 8 bytes.
  char command[8];
  std::snprintf(command, sizeof command, "0A%c!", newAddress);
  const Answer answer = Send(sdi, command);
  if (answer.result < 0) {
    sdi::Log(sdi, "SDISetSensorAddress received error %i", answer.result);
    return answer.result;
  }
  if (!answer.text.empty() && answer.text[0] == newAddress) {
    sdi::Log(sdi, "SDISetSensorAddress successfully set sensor address to '%c'", newAddress);
    return 1;
  }
  sdi::Log(sdi, "SDISetSensorAddress could not set sensor address to '%c'", newAddress);
  return kSdiNotTaken;
}

// Returns 0, leaving sdi.sn untouched, when the character after the address is a carriage return.
// Otherwise it stores the data and returns 1.
int SDIGetSensorSN(KivoSDI12& sdi) {
  const Answer answer = Send(sdi, "?X#!");
  if (answer.result < 0) {
    sdi::Log(sdi, "SDIGetSensorSN received error %i looking for X#", answer.result);
    return answer.result;
  }
  if (answer.text.size() > 1 && answer.text[1] == '\r') return 0;
  // Kept whole, even beyond what can be written back, so that a number too long to
  // restore is noticed before the update rather than cut short after it.
  sdi.sn = sdi::AnswerData(answer.text, kSdiReplyBytes);
  sdi::Log(sdi, "SDIGetSensorSN found SN \"%s\"", sdi.sn.c_str());
  return 1;
}

int SDISetSensorSN(KivoSDI12& sdi) {
  if (sdi.sn.empty()) {
    sdi::Log(sdi, "SDISetSensorSN didn't find a valid serial number");
    // Nothing was captured, so no command is sent and 0 is returned.
    return 0;
  }
  const std::string command = "?X#" + sdi.sn + "!";
  // The length check covers the whole command, so the serial number itself may use
  // kSdiSerialCommandChars minus the 4 characters of "?X#" and "!".
  if (command.size() > kSdiSerialCommandChars || !sdi::FitsInCommand(sdi.sn)) {
    sdi::Log(sdi,
             "SDISetSensorSN refused serial number \"%s\": it cannot be sent in the command "
             "(more than %zu characters, or a \"!\" or control character)",
             sdi.sn.c_str(), kSdiSerialCommandChars - 4);
    return kSdiValueTooLong;
  }
  int result = 0;
  // With sdi.attempts 0 the loop never runs, and this initial value makes the call return 0.
  Answer answer{0, {}};
  for (uint32_t attempt = 0; attempt < sdi.attempts; ++attempt) {
    answer = Send(sdi, command.c_str());
    if (answer.result > 0 && sdi::Contains(answer.text, "OK")) {
      sdi::Log(sdi, "SDISetSensorSN successfully set sensor serial number to \"%s\"",
               sdi.sn.c_str());
      result = 1;
      break;
    }
    // kSdiRefused also replaces an earlier kSdiUnanswered. Because kSdiUnanswered only fills a
    // result still at 0, a refusal on any attempt is never replaced by later silence.
    if (sdi::Contains(answer.text, "ERROR")) result = kSdiRefused;
    if (result == 0) result = kSdiUnanswered;
  }
  // Only the last attempt's send error is reported, and it overrides any refusal seen before it.
  if (answer.result < 0) {
    sdi::Log(sdi, "SDISetSensorSN received error %i setting serial number.", answer.result);
    return answer.result;
  }
  return result;
}

// On a successful send, a digit as the first data character makes the type numeric. For example,
// "94" gives 94, and "300" keeps the low 8 bits, 44. Otherwise the first character itself is the
// type ('l' gives 'l'). Empty data gives 0 but still returns 1.
int SDIGetSensorType(KivoSDI12& sdi) {
  const Answer answer = Send(sdi, "?X8!");
  if (answer.result >= 0) {
    const std::string data = sdi::AnswerData(answer.text, 3);
    if (!data.empty() && std::isdigit(static_cast<unsigned char>(data[0]))) {
      sdi.typeIsNumeric = true;
      sdi.sensorType = static_cast<uint8_t>(LeadingNumber(data));
    } else {
      sdi.typeIsNumeric = false;
      sdi.sensorType = data.empty() ? 0 : static_cast<uint8_t>(data[0]);
    }
    sdi::Log(sdi, "SDIGetSensorType found sensor type as \"%u\"", sdi.sensorType);
    return 1;
  }

  sdi::Log(sdi, "SDIGetSensorType received error %i", answer.result);
  // Older firmware has no type command; its identification tells some models apart.
  if (sdi.identity.empty()) SDIGetSensorVersion(sdi);
  // When no model matches, sensorType keeps whatever it held before. A caller wanting a fresh
  // answer must clear it first, as SDIReadBackSettings does.
  if (sdi::Contains(sdi.identity, "Q3A")) {
    sdi.sensorType = 'z';
  } else if (sdi::Contains(sdi.identity, "QC-B")) {
    sdi.sensorType = '}';
  } else if (sdi::Contains(sdi.identity, "QC-A")) {
    sdi.sensorType = 127;
  }
  if (sdi.sensorType == 0) {
    sdi::Log(sdi, "SDIGetSensorType couldn't detirmine sensor type");
    return kSdiNoSensorType;
  }
  sdi::Log(sdi, "SDIGetSensorType found sensor type as \"%u\"", sdi.sensorType);
  return 1;
}

}  // namespace kivo
