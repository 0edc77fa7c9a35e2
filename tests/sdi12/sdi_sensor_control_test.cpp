/*
 * Checks how SDISetSensorType and SDIInvokeKivoBSL behave and what SDICheckBinary reports, each
 * against a simulated sensor behind the fixture's line. Each case installs a sensor configuration
 * with UseSensor, and some also inject faults with SetFaults. It then calls the library function
 * on sdi_ and compares three things: the return code, the bytes that reached the sensor or the
 * device, and a line in the log.
 */
#include <string>

#include "sdi12/kivo_sdi12.h"
#include "sim/sim_comm_device.h"
#include "tests/sdi12/sdi_fixture.h"

namespace kivo::test {
namespace {

using SdiSensorControlTest = SdiTest;

// Each row gives the sensor's captured type and whether it reports that type as a number. For a
// row that sets a plain type, the command carries it as captured: 'y' goes out as "?X9 y!" and its
// numeric form as the character code, "?X9 121!". A request for a family the sensor's type does
// not belong to returns kSdiNotTaken and sends nothing. The raw values 0, 255 and 300 return
// kSdiValueTooLong, also without sending.
TEST_F(SdiSensorControlTest, SensorTypeAndFamilies) {
  struct Case {
    int sensorType;  // as captured
    bool numeric;
    int requested;
    int result;
    std::string sent;  // "" when nothing may be sent
    const char* logged;
  };
  const Case cases[] = {
      {'y', false, kSensorFamilyWP, 1, "?X9 y!", "successfully set sensor type to \"121\""},
      {'y', true, kSensorFamilyWP, 1, "?X9 121!", "successfully set sensor type to \"121\""},
      {'g', false, kSensorFamilySylta1x, 1, "?X9 g!", nullptr},
      {'\\', false, 92, 1, "?X9 \\!", "successfully set sensor type to \"92\""},
      {'z', false, kSensorFamilyQ9S, kSdiNotTaken, "", "didn't get a valid Q9S Sensor type (260)"},
      {'k', false, kSensorFamilyWP, kSdiNotTaken, "", "didn't get a valid WP Sensor type (261)"},
      {'t', false, kSensorFamilyHVx, kSdiNotTaken, "", "didn't get a valid HV-x Sensor type (263)"},
      {'\\', false, 0, kSdiValueTooLong, "", "didn't get a valid sensor type (0)"},
      {'\\', false, 255, kSdiValueTooLong, "", "didn't get a valid sensor type (255)"},
      {'\\', false, 300, kSdiValueTooLong, "", "didn't get a valid sensor type (300)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sensorType) + " -> " + std::to_string(c.requested));
    sim::SimSensorConfig config;
    config.type = c.sensorType;
    config.typeIsNumeric = c.numeric;
    UseSensor(config);
    // sdi_ is given the same type and numeric flag as the simulated sensor, so the function
    // decides from the values the sensor itself would report.
    sdi_.sensorType = static_cast<uint8_t>(c.sensorType);
    sdi_.typeIsNumeric = c.numeric;
    EXPECT_EQ(SDISetSensorType(sdi_, c.requested), c.result);
    // Traffic that was sent is expected to begin with "|" ahead of the command; a case that sends
    // nothing expects the traffic to be empty.
    EXPECT_EQ(line_.SensorTraffic(), c.sent.empty() ? "" : "|" + c.sent);
    // A null entry leaves the log unchecked for that row, which is the 'g' case.
    if (c.logged != nullptr) {
      EXPECT_TRUE(Logged(std::string("SDISetSensorType ") + c.logged));
    }
  }
}

TEST_F(SdiSensorControlTest, SensorThatDoesNotTakeTheType) {
  // With "X9" refused, the command is sent but not taken. The result is kSdiNotTaken, logged as a
  // failed set rather than as a type that belongs to no family.
  SetFaults([](sim::SimSensorFaults& f) { f.refused = {"X9"}; });
  sdi_.sensorType = 92;
  EXPECT_EQ(SDISetSensorType(sdi_, 92), kSdiNotTaken);
  EXPECT_TRUE(Logged("KivoSDI12: SDISetSensorType could not set sensor type to \"92\""));
}

TEST_F(SdiSensorControlTest, LoaderStartHandsTheLineToTheLoader) {
  // In the expected device traffic, "[" switches the device to pass-through, "|" sends a break and
  // "?B!" goes to the sensor. The closing "]" then opens the bridge to the loader, as the comm
  // device tests show.
  EXPECT_EQ(SDIInvokeKivoBSL(sdi_), 1);
  EXPECT_EQ(sdi_.attempts, kSdiDefaultAttempts);
  EXPECT_EQ(sdi_.timeoutMs, kSdiDefaultTimeoutMs);
  EXPECT_EQ(DeviceTraffic(), "[|?B!]");
  EXPECT_EQ(line_.WithDevice([](sim::SimCommDevice& d) { return d.Mode(); }),
            sim::CommDeviceMode::kLoaderBridge);
  // "P" reached the loader, which took the connection.
  EXPECT_EQ(line_.WithSensor([](sim::SimSensor& s) { return s.ResidentLoader().State(); }),
            sim::LoaderState::kCommandMode);
}

TEST_F(SdiSensorControlTest, SensorWithoutALoaderSaysSo) {
  sim::SimSensorConfig config;
  config.hasLoader = false;
  UseSensor(config);
  // Without a loader the request gets kSdiNoLoader and no "]" follows, so the device is never
  // switched into the bridge.
  EXPECT_EQ(SDIInvokeKivoBSL(sdi_), kSdiNoLoader);
  EXPECT_EQ(DeviceTraffic(), "[|?B!");  // nothing after the request
  EXPECT_TRUE(Logged("KivoSDI12: SDIInvokeKivoBSL: sensor reported a missing KivoBSL"));
}

// Three outcomes: intact firmware returns 1 and erased firmware returns kSdiCorruptFirmware. If
// "post" is refused, the result is -1 even though the firmware is in place.
TEST_F(SdiSensorControlTest, FirmwareCheckVerdicts) {
  struct Case {
    const char* name;
    bool firmwareInPlace;
    bool refuse;
    int result;
    const char* logged;
  };
  const Case cases[] = {
      {"intact", true, false, 1, "SDICheckBinary found good firmware"},
      {"erased", false, false, kSdiCorruptFirmware, "SDICheckBinary found corrupt firmware"},
      {"no verdict", true, true, -1, "SDICheckBinary unable to check firmware"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimSensorConfig config;
    config.firmwareInPlace = c.firmwareInPlace;
    UseSensor(config);
    if (c.refuse) SetFaults([](sim::SimSensorFaults& f) { f.refused = {"post"}; });
    EXPECT_EQ(SDICheckBinary(sdi_), c.result);
    EXPECT_TRUE(Logged(c.logged));
  }
}

}  // namespace
}  // namespace kivo::test
