// Taking over, giving back and closing the loader engine's serial port, and the
// progress hook.
#include <cstring>

#include "loader/kivo_bsl_host.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {

int KivoBSLHost::BSLHandOff(int portHandle, char* lentReadBuffer, const char* portName,
                            bool reportProgressArg, uint32_t retriesArg) {
  if (lentReadBuffer == nullptr || portName == nullptr) {
    if (log != nullptr)
      log->Print(kLogError, "KivoBSL", "BSLHandOff called with some NULL parameters");
    return -11;
  }
  // A port the engine opened itself would otherwise stay open (and locked) for good.
  if (handle != kNoHandle && ownsPort_) DSClose(*this);
  handle = portHandle;
  ownsPort_ = false;
  // The lender already runs the port at 9600; recording it makes a later
  // DSHostBaud(9600) a no-op instead of touching the line.
  baud = 9600;
  readBuffer = lentReadBuffer;
  ownsBuffer = false;
  answerReady = false;
  reportProgress = reportProgressArg;
  retries = retriesArg == 0 ? 3 : retriesArg;
  std::strncpy(this->portName, portName, kPortNameChars);
  this->portName[kPortNameChars] = '\0';
  connected = true;
  return 1;
}

int KivoBSLHost::BSLRelease() {
  // A borrowed port is only forgotten: its lender keeps using it. A port the
  // engine opened itself has nobody else to close it.
  if (handle != kNoHandle && ownsPort_) DSClose(*this);
  Forget();
  return 1;
}

int KivoBSLHost::BSLDisconnect() {
  if (!connected) return 0;
  if (!ownsPort_) {
    // Closing a borrowed port would leave its lender with a descriptor number
    // that the next open may hand to somebody else.
    Forget();
    return 1;
  }
  const int result = DSClose(*this);
  Forget();
  PumpDelay(100);
  return result;
}

void KivoBSLHost::Forget() {
  handle = kNoHandle;
  // DSClose releases only a buffer of our own; a lent one must not be used any more.
  readBuffer = nullptr;
  ownsBuffer = false;
  answerReady = false;
  connected = false;
  ownsPort_ = false;
}

bool KivoBSLHost::Progress(uint32_t total, uint32_t done, int phase, char operation) {
  if (!reportProgress || !progressHook_) return true;
  return progressHook_(total, done, phase, operation);
}

}  // namespace kivo
