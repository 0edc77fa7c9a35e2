/*
 * Drives a device connection from port name to logged-in device and back. ConfigureDevice stores
 * the options and sets the retry count. ConnectDevice opens the port while context.params.kind is
 * kNotConnected, records the request in context.params and calls DeviceLogin, which identifies the
 * device at 9600 and then negotiates the line rate. DisconnectDevice returns the device to 9600
 * and closes the port or keeps it open. The device's settings in context.info and the reset count
 * are cleared both at connect and at disconnect.
 */
#include "device/device_connection.h"

#include <cstring>

#include "device/baud_rate.h"
#include "device/connect_params.h"
#include "device/device_identification.h"
#include "device/device_log.h"
#include "device/device_options.h"
#include "device/kivo_serial.h"
#include "device/radio_login.h"
#include "device/radio_module.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// Every login starts at this rate, and DisconnectDevice brings both ends back to it.
constexpr uint32_t kLineRate = 9600;
constexpr uint32_t kAfterOpenPauseMs = 100;
constexpr uint32_t kRadioSetupTries = 3;

// Resetting the kind makes the next ConnectDevice open the port again.
void CloseConnection(KivoSerial& context) {
  DSClose(context.port);
  context.params.kind = kNotConnected;
}

}  // namespace

int ConfigureDevice(KivoSerial& context, DeviceOptions* options, bool write) {
  if (options == nullptr) return -10;
  if (!write) {
    *options = context.options;
    return 1;
  }
  if (options->serialTries > kMaxTries || options->radioTries > kMaxTries) return -11;
  // The zeros are replaced in the caller's record before it is copied, so both records hold 3 or
  // 5.
  if (options->serialTries == 0) options->serialTries = kDefaultSerialTries;
  if (options->radioTries == 0) options->radioTries = kDefaultRadioTries;
  if (options->echoMode < 0 || options->echoMode > 3) return -11;
  if (options->extraTimeoutMs > kMaxExtraTimeoutMs) return -11;
  context.options = *options;
  // The tries follow the current kind; while not connected or on direct serial, the serial count
  // applies.
  context.tries = context.params.kind == kRadioLink ? options->radioTries : options->serialTries;
  return 1;
}

int ConnectDevice(KivoSerial& context, ConnectParams* request) {
  if (request == nullptr) return -10;
  if (!context.response) return -60;
  // Cleared before the kind is checked, so even a refused request forgets the previous device.
  context.info = DeviceInfo{};
  context.resetCount = 0;

  switch (request->kind) {
    case kNotConnected:
      return -11;
    case kDirectSerial:
      context.tries = context.options.serialTries;
      break;
    case kRadioLink:
      context.tries = context.options.radioTries;
      break;
    // These kinds are recognised but not served here.
    case 20:
    case 40:
    case 100:
    case 110:
    case 120:
      return -13;
    default:
      return -10;
  }
  // Selector 0 becomes 2 (9600) in the caller's record as well.
  if (request->baudSelector == 0) request->baudSelector = kBaudSelector9600;

  // An already connected context keeps its open port, whatever port name the request carries.
  if (context.params.kind == kNotConnected) {
    int opened = DSOpen(context.port, request->portName, kLineRate);
    if (opened < 0) {
      DSClose(context.port);  // a half-configured port is not kept
      return opened;
    }
  }
  // Stored before the login so that DeviceLogin and the radio code read the new kind, login name
  // and channel from context.params.
  context.params = *request;
  PumpDelay(kAfterOpenPauseMs);

  if (context.params.kind == kRadioLink && context.params.configureRadio) {
    // The host's own module goes to the logger's channel before anyone is called.
    context.tries = kRadioSetupTries;
    uint32_t mask = kSettingRadioChannel | kSettingRadioSubChannel;
    int configured = Vb7Config(context, &context.params.radioChannel,
                               &context.params.radioSubChannel, nullptr, 1, &mask);
    context.tries = context.options.radioTries;
    if (configured != 1) {
      if (!context.options.keepOpen) {
        CloseConnection(context);
      } else {
        // With keepOpen the port stays open while the kind is reset.
        context.params.kind = kNotConnected;
      }
      return -23;
    }
  }

  int result = DeviceLogin(context, context.params.loginName, &context.params.baudSelector);
  // Copied back on every outcome, so the caller sees 2 whenever the line stayed at 9600.
  request->baudSelector = context.params.baudSelector;
  // With keepOpen a failed login leaves the port open and context.params holding the request.
  if (result < 0 && !context.options.keepOpen) CloseConnection(context);
  return result;
}

int DeviceLogin(KivoSerial& context, const char* loginName, uint8_t* baudSelector) {
  if (loginName == nullptr || baudSelector == nullptr) return -10;
  if (context.params.kind == kRadioLink) return RadioDeviceLogin(context, loginName, baudSelector);
  // A port left at another rate is brought back to 9600 first, because identification happens at
  // 9600.
  if (context.port.baud != kLineRate) {
    int changed = DSHostBaud(context.port, kLineRate);
    if (changed < 0) {
      DeviceLog(context, kLogVerbose, "DeviceLogin: host reports it can't change baud (error %d)",
                changed);
      return -20;
    }
  }

  int result = VerCommand(context, true);
  // -21 means every attempt was silent.
  if (result == -21) {
    DeviceLog(context, kLogVerbose, "DeviceLogin: nothing is listening over the serial port");
    return -20;
  }
  if (result < 0) {
    DeviceLog(context, kLogVerbose, "DeviceLogin failed with error %d", result);
    return result;
  }

  // Example: selector 6 gives 115200 (device code 4). With the change-baud capability and the port
  // at 9600, both ends move to 115200 and the selector stays 6. Selector 1 gives 1200, which has
  // no device code, so the selector becomes 2.
  const uint32_t target = HostRateForSelector(*baudSelector);
  // A rate the device has no code for (or no rate at all) keeps both ends at 9600.
  const bool deviceKnowsRate = DeviceBaudCode(target) >= 0;
  if (!(context.info.capabilities & kCapChangeBaud) || !deviceKnowsRate ||
      target == context.port.baud) {
    *baudSelector = kBaudSelector9600;
  } else {
    // The device switches first and the host follows; SetBaudCommand's closing 100 ms pause comes
    // before the host change.
    int changed = SetBaudCommand(context, target);
    if (changed <= 0) {
      DeviceLog(context, kLogVerbose, "DeviceLogin: device didn't change baud rate (error %d)",
                changed);
      *baudSelector = kBaudSelector9600;
    } else {
      // The device has already moved by now, so a host that cannot follow ends the login with -20.
      int applied = DSHostBaud(context.port, target);
      if (applied < 0) {
        DeviceLog(context, kLogError, "DeviceLogin: host reports it can't change baud (error %d)",
                  applied);
        return -20;
      }
    }
  }
  DeviceLog(context, kLogVerbose, "DeviceLogin communicating with a device running %s at %d baud",
            context.info.versionText, static_cast<int>(context.port.baud));
  return 1;
}

int DisconnectDevice(KivoSerial& context, bool quiet) {
  if (context.params.kind == kNotConnected) return 0;
  int result = 1;
  if (context.params.kind == kRadioLink) {
    // quiet skips the logout and reports -22.
    result = quiet ? -22 : RadioLogout(context);
  } else if (context.port.baud != kLineRate) {
    // Used on direct serial only. Its result is not checked, and the port is handled below either
    // way.
    SetBaudCommand(context, kLineRate);
  }

  context.info = DeviceInfo{};
  context.resetCount = 0;
  // keepOpen sets the host back to 9600; the kind is reset only when that fails and the port is
  // closed.
  if (context.options.keepOpen) {
    int changed = DSHostBaud(context.port, kLineRate);
    if (changed < 0) {
      CloseConnection(context);
      DeviceLog(context, kLogError,
                "DisconnectDevice: Error setting host baud rate; can't keep port open (error %d)",
                changed);
    }
  } else {
    CloseConnection(context);
  }
  if (result > 0) DeviceLog(context, kLogVerbose, "DisconnectDevice successful");
  return result;
}

}  // namespace kivo
