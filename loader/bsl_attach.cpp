// Finding the resident loader's state and taking it into command mode with the
// unframed probes "\r" and "P".
#include <cstring>

#include "loader/kivo_bsl_host.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr int kProbeAnswerBytes = 32;
constexpr uint32_t kEnterPauseMs = 200;
constexpr uint32_t kConnectPauseMs = 175;
constexpr uint32_t kSettleMs = 1000;

// Sends one probe character, pauses and reads what came back into `answer`
// (cleared first, so it stays NUL-terminated). Returns the write or read error,
// else 0.
int Probe(SerialPort& port, char probe, uint32_t pauseMs, char (&answer)[kProbeAnswerBytes]) {
  DSFlush(port, 1);
  std::memset(answer, 0, sizeof answer);
  int written = 0;
  int result = DSWrite(port, &probe, 1, &written);
  if (result < 0) return result;
  PumpDelay(pauseMs);
  int count = 0;
  result = DSRead(port, answer, kProbeAnswerBytes - 1, &count);
  return result < 0 ? result : 0;
}

}  // namespace

int KivoBSLHost::BSLAttach() {
  char answer[kProbeAnswerBytes];
  int result = -22;
  uint32_t attempt = 0;
  for (attempt = 1; attempt <= retries; ++attempt) {
    if (CancelRequested()) {
      result = kBSLCancelled;
      break;
    }
    int probeResult = Probe(*this, '\r', kEnterPauseMs, answer);
    if (probeResult < 0) {
      result = probeResult;
      break;
    }
    if (std::strstr(answer, "?\r") != nullptr) {
      result = -80;
      break;
    }
    probeResult = Probe(*this, 'P', kConnectPauseMs, answer);
    if (probeResult < 0) {
      result = probeResult;
      break;
    }
    if (answer[0] == '#') {
      result = 1;
      break;
    }
    result = -110;
    PumpDelay(kConnectPauseMs);
  }
  if (result > 0) {
    if (log != nullptr) {
      log->Print(kLogSuccess, "KivoBSL", "BSLAttach successful (%d tries)",
                 static_cast<int>(attempt));
    }
  } else if (result == -80) {
    if (log != nullptr)
      log->Print(kLogSuccess, "KivoBSL", "BSLAttach found the KivoBSL already active");
    result = 1;
  } else if (log != nullptr) {
    log->Print(kLogError, "KivoBSL", "BSLAttach failed with error %d", result);
  }
  return result;
}

int KivoBSLHost::BSLCheck(const char* portNameArg, uint32_t baudArg) {
  if (connected) {
    DSHostBaud(*this, baudArg);
  } else {
    int opened = DSOpen(*this, portNameArg, baudArg);
    if (opened < 0) {
      // A port that opened but refused its settings is still held (and locked);
      // the engine is not connected, so nothing else would ever close it.
      DSClose(*this);
      if (log != nullptr) {
        log->Print(kLogError, "KivoBSL", "BSLCheck received error while opening serial port (%d)",
                   opened);
      }
      return opened;
    }
    connected = true;
    ownsPort_ = true;
  }
  PumpDelay(kSettleMs);

  char answer[kProbeAnswerBytes];
  const int probeResult = Probe(*this, '\r', kEnterPauseMs, answer);
  if (probeResult < 0) return probeResult;
  // "?" first: an answer holding both marks means the loader is already active.
  if (std::strchr(answer, '?') != nullptr) {
    if (log != nullptr)
      log->Print(kLogSuccess, "KivoBSL", "BSLCheck found the KivoBSL already active");
    return -80;
  }
  if (std::strchr(answer, '$') != nullptr) {
    if (log != nullptr) {
      log->Print(kLogSuccess, "KivoBSL", "BSLCheck found the KivoBSL waiting for a connection");
    }
    return -81;
  }
  if (log != nullptr) {
    log->Print(kLogVerbose, "KivoBSL", "BSLCheck didn't get a response from the KivoBSL");
  }
  return -21;
}

}  // namespace kivo
