// A loader engine on one end of a pseudo-terminal and a simulated peer on the
// other. The port is opened by a separate record, as the device connection
// would, and lent to the engine with BSLHandOff.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "loader/kivo_bsl_host.h"
#include "sim/pty_server.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"
#include "transport/serial_port.h"

namespace kivo::test {

class HostOnLine {
 public:
  // With `image` null the engine holds the embedded image.
  explicit HostOnLine(sim::SimEndpoint& peer, const EmbeddedImage* image = nullptr)
      : log_(dir_.File("errors.txt"), kLogVerbose), server_(peer) {
    host = image != nullptr ? std::make_unique<KivoBSLHost>(&log_, *image)
                            : std::make_unique<KivoBSLHost>(&log_);
    device.log = &log_;
  }
  ~HostOnLine() {
    if (host->connected) host->BSLRelease();
    DSClose(device);
  }

  // Opens the line with the lending record and lends it to the engine.
  void HandOff(uint32_t retries = 10, bool reportProgress = false) {
    ASSERT_TRUE(server_.Ok());
    ASSERT_EQ(DSOpen(device, server_.SlavePath().c_str(), 9600), 1);
    ASSERT_EQ(host->BSLHandOff(device.handle, device.readBuffer, device.portName, reportProgress,
                               retries),
              1);
  }

  sim::PtyServer& Server() { return server_; }
  const std::string& LogPath() const { return log_.Path(); }
  bool Logged(const std::string& text) const { return LogContains(log_.Path(), text); }
  KivoLog& Log() { return log_; }

 private:
  // Declared first: the log and the line outlive the engine and the lender.
  TempDir dir_;
  KivoLog log_;
  sim::PtyServer server_;

 public:
  SerialPort device;  // the lender, as the device connection
  std::unique_ptr<KivoBSLHost> host;
};

}  // namespace kivo::test
