/*
 * Builds and tears down the per-port device context. Initialisation allocates the reply and
 * receive buffers and lends the receive buffer to the port record; release disconnects first and
 * then undoes that.
 */
#include "device/kivo_serial.h"

#include <new>

#include "device/device_connection.h"

namespace kivo {

KivoSerial::~KivoSerial() {
  ReleaseDevice(*this);
}

int InitDeviceContext(KivoSerial& context, KivoLog* log) {
  // Releasing first lets a context be initialised again without keeping its old buffers or leaving
  // a connection open.
  ReleaseDevice(context);
  context.log = log;
  context.port = SerialPort{};
  context.port.log = log;
  context.options = DeviceOptions{};
  context.info = DeviceInfo{};
  context.params = ConnectParams{};
  context.tries = context.options.serialTries;
  context.resetCount = 0;
  // The nothrow allocation turns a memory failure into status -60 instead of an exception. If
  // either buffer is missing, both are dropped.
  context.response.reset(new (std::nothrow) char[kResponseChars + 1]);
  context.receiveStorage.reset(new (std::nothrow) char[kReadBufferBytes]);
  if (!context.response || !context.receiveStorage) {
    context.response.reset();
    context.receiveStorage.reset();
    context.status = -60;
    return context.status;
  }
  context.response[0] = '\0';
  context.receiveStorage[0] = '\0';
  context.port.readBuffer = context.receiveStorage.get();
  // The port only borrows this storage; the context frees it.
  context.port.ownsBuffer = false;
  context.status = 1;
  return context.status;
}

void ReleaseDevice(KivoSerial& context) {
  // Clearing keepOpen makes the disconnect close the port as well.
  context.options.keepOpen = false;
  if (context.params.kind != kNotConnected) DisconnectDevice(context, false);
  // A port opened outside a connection must not outlive the storage lent to it.
  if (context.port.handle != kNoHandle) DSClose(context.port);
  // Unlinks the lent buffer before freeing it, so the port record is not left pointing at freed
  // storage.
  if (context.port.readBuffer == context.receiveStorage.get()) context.port.readBuffer = nullptr;
  context.response.reset();
  context.receiveStorage.reset();
}

}  // namespace kivo
