/*
 * Logs in to a logger over a radio link and later logs out. RadioDeviceLogin drives the login:
 * when no name is given it calls QueryCommand to learn one, then calls LoginCommand, and if
 * nothing answers it calls SendWake and runs a second pass. QueryCommand temporarily sets
 * context.tries to 1 so that it can judge each answer itself, restoring the value before
 * returning. A successful login stores the name in context.info.deviceName, and RadioLogout later
 * uses that name to check that the logger has stopped answering.
 */
#include "device/radio_login.h"

#include <cstdio>
#include <cstring>

#include "device/baud_rate.h"
#include "device/device_command.h"
#include "device/device_info.h"
#include "device/device_log.h"
#include "device/device_name.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr uint32_t kQueryTimeoutMs = 3000;
constexpr uint32_t kQueryReplyBytes = 180;
constexpr uint32_t kAfterQueryPauseMs = 2500;
constexpr uint32_t kLoginTimeoutMs = 1500;
constexpr uint32_t kLoginReplyBytes = 10;
constexpr int kWakePackets = 909;
constexpr uint32_t kWakeIntervalMs = 55;
constexpr uint32_t kLogoutPauseMs = 100;
constexpr int kLogoutReplyBytes = 31;
constexpr int kLoginPasses = 2;

}  // namespace

int QueryCommand(KivoSerial& context, char* name) {
  if (name == nullptr) return -10;
  const uint32_t start = MsClock();
  auto elapsed = [start] { return static_cast<int>(MsClock() - start); };
  const uint32_t savedTries = context.tries;
  context.tries = 1;  // each answer is judged before asking again
  int result = -21;
  uint32_t attempt = 0;
  for (; attempt < savedTries; ++attempt) {
    char reply[kQueryReplyBytes] = {};
    uint32_t capacity = sizeof reply;
    result = DeviceCommand(context, "\rquery\r", '\r', kQueryTimeoutMs, reply, &capacity, nullptr);
    // -32 ends the attempts at once and is reported as -33: the line is echoing, so a relay must
    // be active.
    if (result == -32) break;
    // Other transaction failures try again, and `result` keeps the last code for the summary
    // below.
    if (result < 0) continue;
    char heard[kDeviceNameChars + 1] = {};
    std::size_t n = 0;
    while (n < kDeviceNameChars && reply[n] != '\0' && reply[n] != '\r') ++n;
    std::memcpy(heard, reply, n);
    // The answer is cut at its first carriage return or at kDeviceNameChars characters; it must
    // pass CheckDeviceName, otherwise the attempt counts as -30.
    if (CheckDeviceName(context, heard) > 0) {
      // This copies kDeviceNameChars + 1 bytes including the terminator, so `name` must hold that
      // many.
      std::memcpy(name, heard, sizeof heard);
      result = 1;
      break;
    }
    result = -30;
  }
  context.tries = savedTries;

  if (result > 0) {
    DeviceLog(context, kLogVerbose, "QueryCommand heard from: %s (%d ms)", name, elapsed());
    PumpDelay(kAfterQueryPauseMs);
    return 1;
  }
  if (result == -32) {
    DeviceLog(context, kLogError,
              "QueryCommand is hearing \"query\" -- a relay must be active (%d ms)", elapsed());
    return -33;
  }
  // -21 remains only when every attempt ended with -21 or there were no tries at all. It is
  // reported as -22, meaning no answers.
  if (result == -21) {
    DeviceLog(context, kLogVerbose, "QueryCommand didn't get any answers after %d tries (%d ms)",
              static_cast<int>(attempt), elapsed());
    return -22;
  }
  DeviceLog(context, kLogError, "QueryCommand failed with error %d (%d ms)", result, elapsed());
  return result;
}

int LoginCommand(KivoSerial& context, const char* name) {
  if (name == nullptr) return -10;
  const int length = static_cast<int>(std::strlen(name));
  if (length > kDeviceNameChars) {
    DeviceLog(context, kLogError, "LoginCommand: Device name %s is wrong length (%d characters)",
              name, length);
    return -54;
  }
  char command[32];
  if (length == 0) {
    std::snprintf(command, sizeof command, "login\r");
  } else {
    std::snprintf(command, sizeof command, "login %s\r", name);
  }
  char reply[kLoginReplyBytes] = {};
  uint32_t capacity = sizeof reply;
  int32_t elapsed = 0;
  int result = DeviceCommand(context, command, '>', kLoginTimeoutMs, reply, &capacity, &elapsed);
  // A -31 from DeviceCommand also counts as logged in, as does any successful reply containing the
  // '>' prompt.
  if (result == -31 || (result > 0 && std::strchr(reply, '>') != nullptr)) {
    DeviceLog(context, kLogVerbose, "LoginCommand logged in to %s (%d ms)", name, elapsed);
    return 1;
  }
  // A reply without the prompt becomes -30, so that RadioDeviceLogin does not treat it as silence.
  if (result > 0) result = -30;
  DeviceLog(context, kLogVerbose, "LoginCommand failed with error %d (%d ms)", result, elapsed);
  return result;
}

int SendWake(KivoSerial& context) {
  int sent = 0;
  for (; sent < kWakePackets; ++sent) {
    int written = 0;
    // The loop stops at the first failed write and returns the port's code; the count of packets
    // sent is logged either way.
    int code = DSWrite(context.port, "\r", 1, &written);
    if (code < 0) {
      DeviceLog(context, kLogVerbose, "SendWake sent %d packets", sent);
      return code;
    }
    PumpDelay(kWakeIntervalMs);
  }
  DeviceLog(context, kLogVerbose, "SendWake sent %d packets", sent);
  return 1;
}

int RadioDeviceLogin(KivoSerial& context, const char* loginName, uint8_t* baudSelector) {
  if (loginName == nullptr || baudSelector == nullptr) return -10;
  char name[kDeviceNameChars + 1] = {};
  // A longer loginName is cut to kDeviceNameChars characters here, so LoginCommand's length check
  // never fires on this path.
  std::snprintf(name, sizeof name, "%s", loginName);
  // This is fixed for both passes, so a second pass queries again even though the first query
  // already filled `name`.
  const bool askWhoListens = name[0] == '\0';
  int result = -21;
  for (int pass = 0; pass < kLoginPasses; ++pass) {
    bool silent = false;
    if (askWhoListens) {
      result = QueryCommand(context, name);
      // Silence skips the login and goes on to the wake. Any other query failure ends both passes.
      if (result == -21 || result == -22) {
        silent = true;
      } else if (result < 0) {
        break;
      }
    }
    if (!silent) {
      result = LoginCommand(context, name);
      if (result > 0) {
        std::snprintf(context.info.deviceName, sizeof context.info.deviceName, "%s", name);
        break;
      }
      // Only a silent login (-21) earns a wake and a second pass; any other failure ends the loop.
      if (result != -21) break;
    }
    // The wake happens only between passes, and its result is ignored.
    if (pass + 1 < kLoginPasses) SendWake(context);
  }

  // Silence on the last pass, or a success that left no stored device name, means nothing is
  // listening.
  if (result == -21 || result == -22 || (result > 0 && context.info.deviceName[0] == '\0')) {
    DeviceLog(context, kLogVerbose, "DeviceLogin: nothing is listening over the radio");
    return -20;
  }
  if (result == -32 || result == -33) {
    // QueryCommand has turned an echo into -33 already; a login that hears itself has not.
    DeviceLog(context, kLogError, "DeviceLogin thinks a relay must be active");
    return -33;
  }
  if (result < 0) {
    DeviceLog(context, kLogVerbose, "DeviceLogin failed with error %d", result);
    return result;
  }
  *baudSelector = kBaudSelector9600;
  DeviceLog(context, kLogVerbose, "DeviceLogin communicating with a device running %s at %d baud",
            context.info.versionText, static_cast<int>(context.port.baud));
  return 1;
}

int RadioLogout(KivoSerial& context) {
  char login[32];
  std::snprintf(login, sizeof login, "login %s\r", context.info.deviceName);
  for (uint32_t attempt = 0; attempt < context.tries; ++attempt) {
    DSFlush(context.port, 1);
    int written = 0;
    // After "logout", the logger's own login line is sent; any reply means it is still connected,
    // and the attempt is repeated.
    DSWrite(context.port, "logout\r", 7, &written);
    PumpDelay(kLogoutPauseMs);
    DSWrite(context.port, login, static_cast<int>(std::strlen(login)), &written);
    char reply[kLogoutReplyBytes + 1] = {};
    int count = 0;
    int read = DSRead(context.port, reply, kLogoutReplyBytes, &count);
    // A DSRead error is also taken as the logger having gone.
    if (read <= 0) return 1;  // the logger has gone
    DeviceLog(context, kLogVerbose, "DisconnectDevice: Device didn't disconnect, retrying");
  }
  // After context.tries attempts with replies, -22 is returned. When tries is 0, -22 comes at
  // once.
  return -22;
}

}  // namespace kivo
