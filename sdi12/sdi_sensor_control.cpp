// Setting the sensor type after an update, starting the sensor's bootstrap loader
// and asking the new firmware whether its code is intact.
#include <cstdio>
#include <string>

#include "sdi12/kivo_sdi12.h"
#include "sdi12/sdi_internal.h"
#include "transport/serial_port.h"
#include "transport/timing.h"

namespace kivo {
namespace {

using sdi::Answer;
using sdi::Send;

// The single "?B!" attempt in SDIInvokeKivoBSL waits this long instead of sdi.timeoutMs.
constexpr uint32_t kInvokeTimeoutMs = 1000;
constexpr uint32_t kHandOverDelayMs = 100;

// A family code that a caller may pass instead of a concrete type. `members` lists the
// one-character type codes the family accepts, and `complaint` is a printf format that takes the
// family code.
struct Family {
  int code;
  const char* members;  // the member type codes as characters
  const char* complaint;
};

constexpr Family kFamilies[] = {
    {kSensorFamilyQ9S, "sron", "SDISetSensorType didn't get a valid Q9S Sensor type (%u)"},
    {kSensorFamilyWP, "yl", "SDISetSensorType didn't get a valid WP Sensor type (%u)"},
    {kSensorFamilyQ7C, "tjie", "SDISetSensorType didn't get a valid Q7C Sensor type (%u)"},
    {kSensorFamilyHVx, "pf", "SDISetSensorType didn't get a valid HV-x Sensor type (%u)"},
    {kSensorFamilySylta1x, "hg", "SDISetSensorType didn't get a valid Sylta 1x Sensor type (%u)"},
};

int WriteChar(KivoSDI12& sdi, char c) {
  int written = 0;
  return DSWrite(sdi.port, &c, 1, &written);
}

}  // namespace

// A family code is replaced by the type the context already holds, which comes from
// SDIGetSensorType, but only when that type is one of the family's members. For example,
// kSensorFamilyWP with sdi.sensorType 'l' sends 'l'. Any value that is not a family code is sent
// as given. Only an answer containing "OK" counts as success.
int SDISetSensorType(KivoSDI12& sdi, int type) {
  for (const Family& family : kFamilies) {
    if (type != family.code) continue;
    // A sensorType of 0 means no type was read, so no family can be resolved and the call fails
    // without sending anything.
    if (sdi.sensorType == 0 ||
        std::string(family.members).find(static_cast<char>(sdi.sensorType)) == std::string::npos) {
      sdi::Log(sdi, family.complaint, static_cast<unsigned>(type));
      return kSdiNotTaken;
    }
    type = sdi.sensorType;
    break;
  }
  // A code must fit the one byte the sensor stores.
  if (type <= 0 || type >= 255) {
    sdi::Log(sdi, "SDISetSensorType didn't get a valid sensor type (%u)",
             static_cast<unsigned>(type));
    return kSdiValueTooLong;
  }

  char command[16];
  // The type goes out in the same form SDIGetSensorType read it. Type 94 read as a number gives
  // "?X9 94!", and 'l' read as a character gives "?X9 l!".
  if (sdi.typeIsNumeric) {
    std::snprintf(command, sizeof command, "?X9 %u!", static_cast<unsigned>(type));
  } else {
    std::snprintf(command, sizeof command, "?X9 %c!", static_cast<char>(type));
  }
  const Answer answer = Send(sdi, command);
  if (answer.result < 0) {
    sdi::Log(sdi, "SDISetSensorType received error %i", answer.result);
    return answer.result;
  }
  if (sdi::Contains(answer.text, "OK")) {
    sdi::Log(sdi, "SDISetSensorType successfully set sensor type to \"%u\"",
             static_cast<unsigned>(type));
    return 1;
  }
  sdi::Log(sdi, "SDISetSensorType could not set sensor type to \"%u\"",
           static_cast<unsigned>(type));
  return kSdiNotTaken;
}

// The attempt count and timeout are restored to the defaults right after the one send, whatever
// the answer. The send's result is not checked: only an answer containing "No BSL" stops the
// hand-over, so a failed or silent "?B!" still goes on to write ']' and 'P'.
int SDIInvokeKivoBSL(KivoSDI12& sdi) {
  sdi.attempts = 1;
  sdi.timeoutMs = kInvokeTimeoutMs;
  const Answer answer = Send(sdi, "?B!");
  sdi.attempts = kSdiDefaultAttempts;
  sdi.timeoutMs = kSdiDefaultTimeoutMs;
  if (sdi::Contains(answer.text, "No BSL")) {
    sdi::Log(sdi, "SDIInvokeKivoBSL: sensor reported a missing KivoBSL");
    return kSdiNoLoader;
  }
  // From here the communication device bridges raw bytes to the loader, and "P"
  // asks the loader for a connection, as the loader engine's attach does.
  int result = WriteChar(sdi, ']');
  if (result < 0) return result;
  // Each hand-over byte is followed by a kHandOverDelayMs pause, including the last one before
  // returning.
  PumpDelay(kHandOverDelayMs);
  result = WriteChar(sdi, 'P');
  if (result < 0) return result;
  PumpDelay(kHandOverDelayMs);
  return 1;
}

// "Code Good" is tested first, so an answer holding both phrases counts as good. Any other answer,
// including an empty one, gives -1, and a send error's code is passed through unchanged.
int SDICheckBinary(KivoSDI12& sdi) {
  const Answer answer = Send(sdi, "?post!");
  if (answer.result < 0) {
    sdi::Log(sdi, "SDICheckBinary received error %i", answer.result);
    return answer.result;
  }
  if (sdi::Contains(answer.text, "Code Good")) {
    sdi::Log(sdi, "SDICheckBinary found good firmware");
    return 1;
  }
  if (sdi::Contains(answer.text, "Code Corrupt")) {
    sdi::Log(sdi, "SDICheckBinary found corrupt firmware");
    return kSdiCorruptFirmware;
  }
  sdi::Log(sdi, "SDICheckBinary unable to check firmware");
  return -1;
}

}  // namespace kivo
