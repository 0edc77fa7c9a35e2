// A sensor's settings across a real update: captured, wiped by the erase of its
// information memory, and written back after the new firmware checked itself. The
// steps run in the order of the update run, through the simulated Pravik's
// pass-through ("[") and loader bridge ("]").
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "loader/kivo_bsl_host.h"
#include "protocol/instrument_identity.h"
#include "protocol/kivo_protocol.h"
#include "protocol/settings_capture.h"
#include "sdi12/kivo_sdi12.h"
#include "tests/support/sensor_line.h"
#include "tests/support/temp_dir.h"
#include "transport/kivo_log.h"
#include "transport/timing.h"

namespace kivo {
namespace {

// Runs a whole update in order: connect, share the port with the loader, and use the bridge to
// confirm the sensor runs firmware. It then captures settings through pass-through, starts the
// loader, erases information and main flash, and sends firmware and vectors. After that it
// releases the loader, checks the wipe, checks the binary, restores settings and sets the type,
// and finally leaves pass-through and disconnects.
TEST(SettingsReflash, UpdatedSensorGetsExactlyItsOwnSettingsBack) {
  test::TempDir dir;
  KivoLog log(dir.File("update.errors.txt"), kLogVerbose);
  sim::SimSensorConfig config;
  config.type = 92;
  config.address = '7';
  config.sn = "BRN-000917";
  config.calibration = "0.9731 -0.0042 12.5";
  config.calibration2 = "1 1.02 0.998";
  config.version = 104;
  config.updatedVersion = 107;
  // The sensor runs old firmware: whatever the update leaves in flash is new.
  config.firmwareInPlace = false;
  test::SensorLine line(config);
  ASSERT_TRUE(line.Ok());
  const std::string before = line.WithSensor([](sim::SimSensor& s) { return ToJson(s.State()); });

  Kivo_protocol connection(&log);
  KivoBSLHost loader(&log);
  ASSERT_EQ(loader.status, 0);
  const std::string settingsPath = dir.File("Brenta 22 Anemometer.settings.txt");
  SerialPort& port = connection.device.port;

  InstrumentIdentity identity;
  ASSERT_EQ(DPConnect(connection, line.Path().c_str(), 2, 3, &identity), 1);
  // Gives the loader the connection's handle, read buffer and port name, so both objects drive the
  // same line.
  ASSERT_GE(loader.BSLHandOff(port.handle, port.readBuffer, port.portName, true, 10), 0);
  test::WriteText(port, "]");
  PumpDelay(500);
  // -21 is the expected result here, because the sensor answers as running firmware rather than as
  // the loader.
  EXPECT_EQ(loader.BSLCheck(port.portName, 9600), -21);  // the sensor runs its firmware

  // DPSaveInfo works on the digital-sensor path only because of this type. The identity filled
  // next supplies the erase addresses used below.
  connection.deviceType = kDigitalSensorInstrumentType;
  FillInstrumentIdentity(loader.imageType, 999, identity);
  test::WriteText(port, "[");
  PumpDelay(500);
  ASSERT_EQ(DPSaveInfo(connection, settingsPath.c_str()), 1);
  // Version 104 and type 92 come from the running firmware, so the capture reflects the sensor
  // before the update.
  EXPECT_EQ(connection.sdi.version, 104u);
  EXPECT_EQ(connection.sdi.sensorType, 92);

  ASSERT_EQ(SDIInvokeKivoBSL(connection.sdi), 1);
  ASSERT_EQ(loader.BSLAttach(), 1);
  const uint32_t start = MsClock();
  // Erasing the information memory is what wipes the address, serial number and calibrations.
  // Without it, the restore below would have nothing to prove.
  ASSERT_GT(loader.BSLEraseINFO(identity.infoStart, identity.infoSegments, identity.infoSegmentSize,
                                identity.extendedAddressing),
            0);
  ASSERT_GT(
      loader.BSLEraseFlash(identity.flashStart, identity.flashEnd, identity.extendedAddressing), 0);
  ASSERT_GT(loader.BSLSendFirmware(identity.extendedAddressing), 0);
  ASSERT_GT(loader.BSLSendVectors(), 0);
  const uint32_t programmed = MsClock();
  loader.BSLRelease();
  // After the loader is released, "[" re-enters pass-through so the SDI commands that follow reach
  // the restarted sensor.
  test::WriteText(port, "[");

  // The update wiped what the sensor kept in its information memory.
  line.WithSensor([](sim::SimSensor& s) {
    const sim::SimSensorState state = s.State();
    EXPECT_TRUE(state.settingsErased);
    EXPECT_TRUE(state.firmwareIntact);
    EXPECT_EQ(state.restarts, 1);
    EXPECT_EQ(state.address, '0');
    EXPECT_EQ(state.sn, "");
    EXPECT_EQ(state.calibration, "");
    return 0;
  });

  // Gives the new firmware time to start before SDICheckBinary asks it to verify itself.
  PumpDelay(1000);
  EXPECT_EQ(SDICheckBinary(connection.sdi), 1);
  // The same connection captured the settings, so the restore can use its in-memory copy. The type
  // is then set separately.
  EXPECT_EQ(DPRestoreInfo(connection, settingsPath.c_str(), nullptr), 1);
  EXPECT_EQ(SDISetSensorType(connection.sdi, 92), 1);
  test::WriteText(port, "`");
  DPDisconnect(connection, false);
  const uint32_t finished = MsClock();

  line.WithSensor([](sim::SimSensor& s) {
    EXPECT_EQ(s.Address(), '7');
    EXPECT_EQ(s.SerialNumber(), "BRN-000917");
    EXPECT_EQ(s.Calibration(), "0.9731 -0.0042 12.5");
    EXPECT_EQ(s.Calibration2(), "1 1.02 0.998");
    EXPECT_EQ(s.Type(), 92);
    EXPECT_EQ(s.State().version, 107u);
    return 0;
  });
  const std::string after = line.WithSensor([](sim::SimSensor& s) { return ToJson(s.State()); });
  std::printf("sensor before: %s\nsensor after:  %s\n", before.c_str(), after.c_str());
  // Both spans are unsigned differences of MsClock readings taken before erase, after the vectors,
  // and after disconnect.
  std::printf("erase and upload %u ms, check and restore %u ms\n", programmed - start,
              finished - programmed);
}

// The corruptReflash fault is injected, and no settings are captured or information memory erased.
// The new firmware's own check must return kSdiCorruptFirmware and log the finding.
TEST(SettingsReflash, CorruptImageIsReportedByTheNewFirmware) {
  test::TempDir dir;
  KivoLog log(dir.File("update.errors.txt"), kLogVerbose);
  test::SensorLine line;
  line.WithSensor([](sim::SimSensor& s) {
    s.Faults().corruptReflash = true;
    return 0;
  });
  Kivo_protocol connection(&log);
  KivoBSLHost loader(&log);
  SerialPort& port = connection.device.port;
  InstrumentIdentity identity;
  ASSERT_EQ(DPConnect(connection, line.Path().c_str(), 2, 3, &identity), 1);
  ASSERT_GE(loader.BSLHandOff(port.handle, port.readBuffer, port.portName, true, 10), 0);
  FillInstrumentIdentity(loader.imageType, 999, identity);
  test::WriteText(port, "[");
  ASSERT_EQ(SDIInvokeKivoBSL(connection.sdi), 1);
  ASSERT_EQ(loader.BSLAttach(), 1);
  ASSERT_GT(
      loader.BSLEraseFlash(identity.flashStart, identity.flashEnd, identity.extendedAddressing), 0);
  ASSERT_GT(loader.BSLSendFirmware(identity.extendedAddressing), 0);
  ASSERT_GT(loader.BSLSendVectors(), 0);
  loader.BSLRelease();
  test::WriteText(port, "[");
  EXPECT_EQ(SDICheckBinary(connection.sdi), kSdiCorruptFirmware);
  EXPECT_TRUE(test::LogContains(log.Path(), "KivoSDI12: SDICheckBinary found corrupt firmware"));
}

}  // namespace
}  // namespace kivo
