// The one-setting commands of the data loggers and communication devices: each
// reads (direction 0) or writes (direction 1) one DeviceInfo field with a
// "get -KEY\r" or "set -KEY VALUE\r" command.
//
// Every member returns 1 or a negative code: -1 the device lacks the member's
// capability (nothing is sent), -10 no field, -11 a value refused before sending,
// -30 a reply without "OK" (old firmware: without its prompt) or not parsable, -31
// an empty reply to a read, or the transaction's code. A failure is logged once
// at level 1 as "<member> failed with error %d (%d ms)".
#pragma once

#include <cstdint>

namespace kivo {

struct DeviceInfo;
struct KivoSerial;

// A write checks the name with CheckDeviceName first; an empty read answer gives -36.
int NameCommand(KivoSerial& context, char* name, int direction);
int DeviceIDCommand(KivoSerial& context, char* deviceId, int direction);
int ReportCommand(KivoSerial& context, int32_t* reportMode, int direction);
// Five depths; a read without the capability fills them with 255.
int DepthCommand(KivoSerial& context, uint8_t* depths, int direction);
// 0 is written as "set -lat \r" (not set); a reply that does not parse gives -31.
int LatitudeCommand(KivoSerial& context, double* latitude, int direction);
int LongitudeCommand(KivoSerial& context, double* longitude, int direction);
// A write of -2 sends (and stores) this computer's own offset in quarter hours.
int TimeZoneCommand(KivoSerial& context, int32_t* timeZone, int direction);
int SiteCommand(KivoSerial& context, char* siteName, int direction);
// Writing needs the new-firmware flag; a read tries again until a number arrives.
int SNCommand(KivoSerial& context, char* serialNumber, int direction);
int WakeCommand(KivoSerial& context, int32_t* interval, int direction);
// An old-firmware device at version 1.64 or below has none: the rate becomes -1.
int PADCCommand(KivoSerial& context, int32_t* rate, int direction);
// Five port values; a read without the capability sets them to 0.
int PortsCommand(KivoSerial& context, uint8_t* ports, int direction);
// The trait word (see kTraitRead); the device stores the complement of its low byte.
// A read may give 0 when a radio probe of the emulated trait failed. A write
// without capability bit 24 gives -12.
int TraitCommand(KivoSerial& context, uint32_t* trait, int direction);
// A Zq3 is always in mode 16 and is asked nothing; writing it another mode gives -11.
int RmodeCommand(KivoSerial& context, int32_t* radioMode, int direction);
int DataParameterCommand(KivoSerial& context, int32_t* dataParameter, int direction);
int KivoBuildCommand(KivoSerial& context, char* buildNumber, int direction);
// which: 1 "-adc30", 2 "-adc15" (else -11). Five factors each, sent interleaved with
// a check value (the sum of the ten modulo 256); the short three-number form when
// the device has capability bit 20. A read stores what it finds and gives -1 when
// a factor is 0 or 255 or more, or the check value does not match.
int ADCcalCommand(KivoSerial& context, int which, uint8_t* first, uint8_t* second, int direction);
// The cellular settings need TraitHasCellular() == 1.
int APNCommand(KivoSerial& context, char* apn, int direction);
int APNUserCommand(KivoSerial& context, char* user, int direction);
int APNPasswdCommand(KivoSerial& context, char* password, int direction);
// 32 hexadecimal digits; a refused read asks "get -teakey\r" instead.
int AuthKeyCommand(KivoSerial& context, char* authKey, int direction);
int HostCommand(KivoSerial& context, char* host, int direction);
int IPPortCommand(KivoSerial& context, int32_t* ipPort, int direction);

// -1 while the trait has not been read, else 1 when a radio module is fitted, 0 when not.
int TraitHasRadio(const DeviceInfo& info);
// -1 while the trait has not been read, 1 for a Tuvar with a cellular modem, else 0.
int TraitHasCellular(const DeviceInfo& info);

}  // namespace kivo
