// The digital sensor on the communication device's SDI-12 bus. With the device
// in pass-through, every byte written to the serial port goes out on the bus and
// the sensor's answer line comes back. This layer sends the SDI-12 commands,
// retries them, and reads and writes the sensor's identity, serial number,
// calibrations and type; it also starts the sensor's bootstrap loader and asks
// the new firmware to check itself.
//
// Every operation takes the context first and returns a signed result: 0 or more
// is success, negative an error (-21 no answer to the probe, -22 unanswered,
// -30 not taken, -34 "ERROR", -11 a value that does not fit its command ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivo {

class KivoLog;
struct SerialPort;

// Field capacities in characters (terminator not counted).
constexpr std::size_t kSdiIdentityChars = 36;
constexpr std::size_t kSdiCalibrationChars = 512;
// A serial number as long as its write command "?X#%s!" can carry; a longer one is
// captured whole so that the update can refuse it before anything is erased.
constexpr std::size_t kSdiSerialNumberChars = 58;
constexpr std::size_t kSdiReplyBytes = 256;  // holds 255 characters and the terminator

// The longest commands the write operations form. A calibration travels whole: the
// sensor gave it in one answer, so it takes it back in one command.
constexpr std::size_t kSdiSerialCommandChars = 62;  // "?X#%s!"
constexpr std::size_t kSdiCalibrationCommandBytes =
    kSdiCalibrationChars + 6;  // "?X5%s!", "?Xb%s!", "?XO%s!" and the terminator

constexpr uint32_t kSdiDefaultAttempts = 5;
constexpr uint32_t kSdiDefaultTimeoutMs = 2000;

// Family codes: SDISetSensorType accepts any member of the family.
constexpr int kSensorFamilyQ9S = 260;
constexpr int kSensorFamilyWP = 261;
constexpr int kSensorFamilyQ7C = 262;
constexpr int kSensorFamilyHVx = 263;
constexpr int kSensorFamilySylta1x = 264;

// Result codes of this layer beyond those of the serial driver.
constexpr int kSdiNoSensorType = -1;
constexpr int kSdiValueTooLong = -11;
constexpr int kSdiNoProbeAnswer = -21;
constexpr int kSdiUnanswered = -22;
constexpr int kSdiNotTaken = -30;
constexpr int kSdiRefused = -34;
constexpr int kSdiCorruptFirmware = -66;
constexpr int kSdiNoLoader = -82;

// The SDI-12 sensor context: one per instrument-protocol context, working on the
// serial port of the device connection. Neither the log nor the port is owned.
struct KivoSDI12 {
  KivoSDI12(KivoLog* log, SerialPort& port);

  char address = '0';         // as the sensor answered "?I!"
  std::string identity;       // identification after address and SDI-12 version
  std::string calibration;    // "X4"
  std::string calibration2;   // "Xa"
  std::string calibrationXO;  // "XO", Brenta 41 only
  bool calibrationXOValid = false;
  std::string sn;              // serial number
  uint8_t sensorType = 0;      // sensor type code
  uint32_t version = 0;        // three-digit firmware version, e.g. 400
  bool typeIsNumeric = false;  // the sensor reports its type in decimal digits

  KivoLog* log;  // may be absent
  SerialPort& port;
  char reply[kSdiReplyBytes] = {};  // the last answer, raw
  uint32_t timeoutMs = kSdiDefaultTimeoutMs;
  uint32_t attempts = kSdiDefaultAttempts;
};

// --- command relay and identity ---

// Sends `command` (e.g. "?X8!") with the "|" break prefix on every other attempt
// and the "?!" probe after an unanswered one. replyBuffer may be null; replyLength
// is its capacity in, the stored length out. Returns the bytes of the last read.
int SDISendCommand(KivoSDI12& sdi, const char* command, char* replyBuffer, uint32_t* replyLength,
                   uint32_t* elapsedMs);
// "?I!": address, identity and version; returns the version or an error.
int SDIGetSensorVersion(KivoSDI12& sdi);
// "0A%c!": 1, -30 (not taken), -11 (not a character a command can carry) or an error.
int SDISetSensorAddress(KivoSDI12& sdi, char newAddress);
// "?X#!": 1, 0 (the sensor has no serial number) or an error.
int SDIGetSensorSN(KivoSDI12& sdi);
// "?X#%s!": 1, 0 (nothing to set), -34, -22, -11 (does not fit) or an error.
int SDISetSensorSN(KivoSDI12& sdi);
// "?X8!", with the identification as fallback: 1 or -1.
int SDIGetSensorType(KivoSDI12& sdi);

// --- calibration, type, loader and firmware check ---

// Forgets the captured identity, serial number, calibrations, type and version.
void SDIClearSettings(KivoSDI12& sdi);
int SDIGetSensorSettings(KivoSDI12& sdi);
int SDISetSensorSettings(KivoSDI12& sdi);
// 1, 0 (RQ-4: no calibration) or an error.
int SDIGetSensorCalibration(KivoSDI12& sdi);
// calibrationText may be null (then `calibration` is written): 1, 0, -22, -34,
// -11 (a value does not fit its command; nothing is sent) or an error.
int SDISetSensorCalibration(KivoSDI12& sdi, const char* calibrationText);
// Rewrites the calibration of older drain-gauge and Q7C firmware: 1, or 0 from 340 on.
int SDIConvertCalibration(KivoSDI12& sdi);
// A type code or a family code (260 to 264): 1, -11, -30 or an error.
int SDISetSensorType(KivoSDI12& sdi, int type);
// "?B!", then "]" and "P" to hand over to the loader engine: 1, -82 or an error.
int SDIInvokeKivoBSL(KivoSDI12& sdi);
// "?post!": 1 ("Code Good"), -66 ("Code Corrupt"), -1 (no verdict) or an error.
int SDICheckBinary(KivoSDI12& sdi);

}  // namespace kivo
