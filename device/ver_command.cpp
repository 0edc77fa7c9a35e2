/*
 * Identifies the attached device from its answer to "get -ver\r". VerCommand passes an
 * old-firmware Tuvim to ParseShowCommand and otherwise repeats the query, using a timeout chosen
 * by link kind, and sorts each reply. A line with '.' goes to ReadVersionLine, which fills the
 * identity and capabilities. Replies with '+' or '$' point to a bootstrap loader and give -80 or
 * -81. Two refusals (-34) mark an old-firmware Tuvim. When no attempt identifies the device, the
 * identity is forgotten and the last verdict returned.
 */
#include <cstdio>
#include <cstring>

#include "device/connect_params.h"
#include "device/device_command.h"
#include "device/device_identification.h"
#include "device/device_log.h"
#include "device/device_replies.h"
#include "device/device_types.h"
#include "device/kivo_serial.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr char kVersionQuery[] = "get -ver\r";
constexpr uint32_t kReplyBytes = 32;
constexpr uint32_t kSerialTimeoutMs = 400;
constexpr uint32_t kRadioTimeoutMs = 800;
constexpr uint32_t kUnreadablePauseMs = 400;
constexpr uint32_t kLoaderWaitingPauseMs = 3000;
constexpr int kShortRepliesAllowed = 3;

const char* SkipCarriageReturns(const char* text) {
  while (*text == '\r') ++text;
  return text;
}

// Takes the identity from the first line of the reply into the context.
VersionLine ReadVersionLine(KivoSerial& context, const char* reply) {
  VersionReply parsed;
  // kIncomplete leaves the context untouched. Any other result copies the version text, even when
  // unreadable; only kIdentified sets the type, firmware number and capabilities.
  const VersionLine line = ParseVersionReply(reply, &parsed);
  if (line == VersionLine::kIncomplete) return line;
  DeviceInfo& info = context.info;
  std::memcpy(info.versionText, parsed.versionText, sizeof info.versionText);
  if (line != VersionLine::kIdentified) return line;
  info.firmwareVersion = parsed.firmwareVersion;
  info.newFirmware = 1;
  info.deviceType = DeviceTypeForToken(parsed.word);
  std::snprintf(info.deviceTypeName, sizeof info.deviceTypeName, "%s",
                DeviceTypeName(info.deviceType));
  // Capabilities are set after deviceType, from the newly found type.
  SetDeviceCapabilities(context);
  return line;
}

void ForgetIdentity(DeviceInfo& info) {
  info.newFirmware = 0;
  info.deviceType = kDeviceUnknown;
  info.versionText[0] = '\0';
  info.firmwareVersion = 0;
}

}  // namespace

int VerCommand(KivoSerial& context, bool withoutShow) {
  DeviceInfo& info = context.info;
  // An old-firmware Tuvim does not know "get -ver\r"; it is read with "show\r".
  if (info.deviceType == kDeviceTuvim && !info.newFirmware) return ParseShowCommand(context);

  const uint32_t start = MsClock();
  auto elapsed = [start] { return static_cast<int>(MsClock() - start); };
  // Radio links get 800 ms per query, serial links 400 ms.
  const uint32_t timeoutMs = context.params.kind == kRadioLink ? kRadioTimeoutMs : kSerialTimeoutMs;
  int verdict = 1;
  int shortReplies = 0;

  // Makes tries + 3 attempts: tries 2 gives five queries.
  for (uint32_t attempt = 0; attempt < context.tries + 3; ++attempt) {
    char reply[kReplyBytes] = {};
    uint32_t capacity = kReplyBytes;
    int result = DeviceCommand(context, kVersionQuery, '>', timeoutMs, reply, &capacity, nullptr);

    // With a single try configured, a -21 is recorded and the query repeated, instead of ending
    // the loop as the -21 case below does.
    if (context.tries == 1 && result == -21) {
      verdict = -21;
      continue;
    }
    // One character followed by the prompt gives -32 and another query.
    if (reply[0] != '\0' && reply[1] == '>') {
      verdict = -32;
      continue;
    }
    if (std::strcmp(reply, "\r") == 0 || std::strcmp(reply, ">") == 0) {
      verdict = -30;
      if (++shortReplies >= kShortRepliesAllowed) break;
      // The counter wraps to 0 at the loop's increment, giving the full count again. The third
      // short reply ends the loop with -30.
      attempt = static_cast<uint32_t>(-1);  // a short reply starts the count again
      PumpDelay(timeoutMs);
      continue;
    }
    // A refused query (-34) still has its reply examined for a version, loader marks or a second
    // refusal.
    if (result > 0 || result == -34) {
      if (std::strchr(reply, '.') != nullptr) {
        switch (ReadVersionLine(context, reply)) {
          case VersionLine::kIdentified:
            DeviceLog(context, kLogVerbose, "VerCommand found \"%s\" ver %d (%d ms)",
                      info.versionText, info.firmwareVersion, elapsed());
            return 1;
          case VersionLine::kIncomplete:
            PumpDelay(kUnreadablePauseMs);
            continue;
          case VersionLine::kUnreadable:
            verdict = -30;
            PumpDelay(kUnreadablePauseMs);
            continue;
        }
      }
      if (std::strchr(reply, '+') != nullptr) {
        // "+" and more: the bootstrap loader is answering in the device's place.
        const char* text = SkipCarriageReturns(reply);
        // Only a reply starting with '+' (after returns) and at least 4 characters long ends the
        // loop. Other replies holding '+' are ignored.
        if (text[0] == '+' && std::strlen(text) >= 4) {
          verdict = -80;
          break;
        }
        continue;
      }
      if (std::strchr(reply, '$') != nullptr) {
        // "$": a bootstrap loader waiting for a connection; a second one settles it.
        if (verdict == -81) break;
        verdict = -81;
        PumpDelay(kLoaderWaitingPauseMs);
        continue;
      }
      if (result == -34) {
        // Any verdict other than 1 counts this refusal as the second, including a -30 left by an
        // earlier unreadable reply.
        if (verdict == 1) {
          verdict = -30;
          PumpDelay(kUnreadablePauseMs);
          continue;
        }
        // Refused twice: a Tuvim whose firmware predates "get -ver\r".
        info.newFirmware = 0;
        info.deviceType = kDeviceTuvim;
        std::snprintf(info.deviceTypeName, sizeof info.deviceTypeName, "%s",
                      DeviceTypeName(kDeviceTuvim));
        DeviceLog(context, kLogVerbose, "VerCommand found Tuvim with old firmware (%d ms)",
                  elapsed());
        // withoutShow skips the show page; capabilities are set either way.
        if (!withoutShow) ParseShowCommand(context);
        SetDeviceCapabilities(context);
        return 1;
      }
      verdict = -30;
      DeviceLog(context, kLogVerbose, "VerCommand couldn't decipher \"%s\" (%d ms)", reply,
                elapsed());
      continue;
    }
    if (result == -21) {
      verdict = -21;
      break;
    }
    // Any other result becomes the verdict and the query is repeated.
    verdict = result;
  }

  // Every attempt used up without an identification is no success.
  if (verdict > 0) verdict = -30;
  DeviceLog(context, kLogError, "VerCommand failed with error %d (%d ms)", verdict, elapsed());
  // Every failure clears type, version and firmware flags, so no partial identity remains.
  ForgetIdentity(info);
  return verdict;
}

}  // namespace kivo
