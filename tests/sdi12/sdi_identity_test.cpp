/*
 * Tests how KivoSDI12 reads a sensor's identification, serial number and type, and writes its
 * address and serial number, over the simulated line. Reads fill sdi fields from the answers:
 * address, identity, version, sn, sensorType and typeIsNumeric. Writes first check that the value
 * fits in one command and holds no character that would end or break it. If it does not, they
 * return kSdiValueTooLong without sending. When '?X8!' goes unanswered, the type is taken from the
 * model in the identification instead.
 */
#include <string>

#include "sdi12/kivo_sdi12.h"
#include "tests/sdi12/sdi_fixture.h"

namespace kivo::test {
namespace {

using SdiIdentityTest = SdiTest;

TEST_F(SdiIdentityTest, IdentificationGivesAddressIdentityAndVersion) {
  sim::SimSensorConfig config;
  config.address = '5';
  config.vendor = "VENDOR01";
  config.model = "MODEL1";
  config.version = 400;
  config.identificationRest = "SN123";
  UseSensor(config);
  // The result is the version, 400; identity joins vendor, model, version digits and the rest in
  // the order they arrived.
  EXPECT_EQ(SDIGetSensorVersion(sdi_), 400);
  EXPECT_EQ(sdi_.address, '5');
  EXPECT_EQ(sdi_.identity, "VENDOR01MODEL1400SN123");
  EXPECT_EQ(sdi_.version, 400u);
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorVersion found sensor info: VENDOR01MODEL1400SN123"));
}

TEST_F(SdiIdentityTest, IdentityIsCutAt36Characters) {
  sim::SimSensorConfig config;
  config.identificationRest = std::string(40, 'r');
  UseSensor(config);
  EXPECT_EQ(SDIGetSensorVersion(sdi_), 400);
  // Forty characters of rest push the identity past kSdiIdentityChars, and the field is cut to
  // exactly that length.
  EXPECT_EQ(sdi_.identity.size(), kSdiIdentityChars);
}

TEST_F(SdiIdentityTest, SerialNumberReadsAndTheSensorWithoutOne) {
  struct Case {
    std::string onSensor;
    int result;
    std::string sn;  // the field afterwards; it starts as "before"
  };
  const Case cases[] = {
      {"ABC123", 1, "ABC123"},
      {"", 0, "before"},  // "?X#!" answered "0\r\n": the field stays
      // Longer than a write can carry, yet kept whole so the update can refuse it.
      {std::string(70, '7'), 1, std::string(70, '7')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onSensor);
    sim::SimSensorConfig config;
    config.sn = c.onSensor;
    UseSensor(config);
    sdi_.sn = "before";
    // 1 means a serial number was read; 0 means the sensor has none and sdi_.sn keeps 'before'.
    EXPECT_EQ(SDIGetSensorSN(sdi_), c.result);
    EXPECT_EQ(sdi_.sn, c.sn);
  }
}

TEST_F(SdiIdentityTest, TypeInDigitsOrAsOneCharacter) {
  struct Case {
    int type;
    bool numeric;
  };
  // Types given as digits (123, 92) or as one character ('g') both land in sensorType;
  // typeIsNumeric records which form the sensor used.
  for (const Case c : {Case{123, true}, Case{'g', false}, Case{92, true}}) {
    SCOPED_TRACE(c.type);
    sim::SimSensorConfig config;
    config.type = c.type;
    config.typeIsNumeric = c.numeric;
    UseSensor(config);
    EXPECT_EQ(SDIGetSensorType(sdi_), 1);
    EXPECT_EQ(sdi_.sensorType, c.type);
    EXPECT_EQ(sdi_.typeIsNumeric, c.numeric);
  }
}

TEST_F(SdiIdentityTest, TypeFallsBackToTheIdentificationOfOlderFirmware) {
  struct Case {
    std::string model;
    int result;
    int type;
  };
  // With '?X8!' ignored, model 'Q3A' gives type 'z' and 'QC-A' gives 127; any other model gives -1
  // and leaves sensorType 0.
  const Case cases[] = {{"Q3A", 1, 'z'}, {"QC-A", 1, 127}, {"OTHER", -1, 0}};
  sdi_.timeoutMs = 100;
  sdi_.attempts = 2;  // enough for "?X8!" to end unanswered
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    sim::SimSensorConfig config;
    config.model = c.model;
    UseSensor(config);
    SetFaults([](sim::SimSensorFaults& f) { f.ignored = {"X8"}; });
    // Cleared so that nothing read for the previous case is taken as this sensor's.
    sdi_.identity.clear();
    sdi_.sensorType = 0;
    EXPECT_EQ(SDIGetSensorType(sdi_), c.result);
    EXPECT_EQ(sdi_.sensorType, c.type);
  }
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorType received error -22"));
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorType couldn't detirmine sensor type"));
}

TEST_F(SdiIdentityTest, AddressChangeIsJudgedByTheAnswersAddress) {
  EXPECT_EQ(SDISetSensorAddress(sdi_, '3'), 1);
  EXPECT_EQ(line_.WithSensor([](sim::SimSensor& s) { return s.Address(); }), '3');
  EXPECT_TRUE(Logged("KivoSDI12: SDISetSensorAddress successfully set sensor address to '3'"));

  // A sensor that does not take the address answers with its old one.
  UseSensor({});
  SetFaults([](sim::SimSensorFaults& f) { f.refused = {"A"}; });
  // The refusal answer carries the old address '0', so the change is judged not taken.
  EXPECT_EQ(SDISetSensorAddress(sdi_, '3'), kSdiNotTaken);  // answered "0ERROR"
  EXPECT_TRUE(Logged("KivoSDI12: SDISetSensorAddress could not set sensor address to '3'"));

  // A character no command can carry is refused before anything is sent.
  const std::string before = DeviceTraffic();
  EXPECT_EQ(SDISetSensorAddress(sdi_, '\0'), kSdiValueTooLong);
  EXPECT_EQ(SDISetSensorAddress(sdi_, '!'), kSdiValueTooLong);
  EXPECT_EQ(DeviceTraffic(), before);
}

TEST_F(SdiIdentityTest, SerialNumberWrite) {
  sdi_.sn = "SN-42";
  EXPECT_EQ(SDISetSensorSN(sdi_), 1);
  EXPECT_EQ(line_.WithSensor([](sim::SimSensor& s) { return s.SerialNumber(); }), "SN-42");
  EXPECT_TRUE(
      Logged("KivoSDI12: SDISetSensorSN successfully set sensor serial number to \"SN-42\""));

  SetFaults([](sim::SimSensorFaults& f) { f.refuseWrites = true; });
  EXPECT_EQ(SDISetSensorSN(sdi_), kSdiRefused);
  // With writes refused, '?X#SN-42!' goes out five more times after the earlier successful write,
  // six in all, before kSdiRefused.
  EXPECT_EQ(line_.WithSensor([](sim::SimSensor& s) { return s.Count("?X#SN-42!"); }), 1 + 5);
}

TEST_F(SdiIdentityTest, SerialNumberThatCannotBeSentWhole) {
  struct Case {
    std::string sn;
    int result;
  };
  const Case cases[] = {
      {"", 0},                    // nothing to set
      {std::string(58, '9'), 1},  // "?X#" + 58 + "!" is 62 characters: fits
      {std::string(59, '9'), kSdiValueTooLong},
      {"12!34", kSdiValueTooLong},  // would end the command early
      {"12|34", kSdiValueTooLong},  // a break in the middle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sn);
    // Clearing received commands per case makes 'X#' in the traffic mean this case sent a write,
    // which only a result of 1 should do.
    line_.WithSensor([](sim::SimSensor& s) {
      s.ClearReceived();
      return 0;
    });
    sdi_.sn = c.sn;
    EXPECT_EQ(SDISetSensorSN(sdi_), c.result);
    const std::string traffic = line_.SensorTraffic();
    EXPECT_EQ(traffic.find("X#") != std::string::npos, c.result == 1) << traffic;
  }
  // Logged by the case with the empty serial number.
  EXPECT_TRUE(Logged("KivoSDI12: SDISetSensorSN didn't find a valid serial number"));
}

}  // namespace
}  // namespace kivo::test
