/*
 * Tests how KivoSDI12 reads sensor calibrations and writes them back, against the simulated sensor
 * the SdiTest fixture puts on the line. Reads go through SDIGetSensorCalibration, which chooses by
 * sdi.sensorType and sdi.version. Some types have no calibration at all. Some get a default second
 * calibration when the sensor refuses or ignores '?Xa!'. A third calibration, 'XO', is recorded as
 * valid in calibrationXOValid only for some types. Writes go through SDISetSensorCalibration,
 * which sends '?X5', '?Xb' and '?XO' commands as the type allows and refuses values that cannot
 * travel in one command. Each test checks the resulting fields, the log lines and the traffic the
 * sensor received.
 */
#include <string>

#include "sdi12/kivo_sdi12.h"
#include "tests/sdi12/sdi_fixture.h"

namespace kivo::test {
namespace {

using SdiCalibrationTest = SdiTest;

// Expected as the second calibration for type 122 at version 350 and type 119 at 352, and kept as
// found when a 122 at 350 reports it itself.
constexpr const char* kOldDefault = "1 1.44832 1.91683 2.35961 2.991";
// Expected for type 122 at version 380, both when Xa is refused and when the sensor still reports
// kOldDefault.
constexpr const char* kQ3Default = "1 1.39619 2.03054 2.54573 2.9907";
// Expected for type 119 at version 353 when Xa is refused, and at 400 when the sensor still
// reports kOldDefault.
constexpr const char* kQ5ADefault = "1 1.4724 2.03944 2.5652 2.9907";

// Reads the type and version as a capture does, then the calibrations.
int ReadCalibration(KivoSDI12& sdi) {
  // These two calls fill sdi.version and sdi.sensorType, by which SDIGetSensorCalibration chooses;
  // their results are not checked, so only the calibration read's result is returned.
  SDIGetSensorVersion(sdi);
  SDIGetSensorType(sdi);
  return SDIGetSensorCalibration(sdi);
}

TEST_F(SdiCalibrationTest, RainGaugeHasNoCalibrationButGetsItsAddressAndSerialNumberBack) {
  UseSensor(Sensor(94, 400, "1 2 3"));
  sdi_.sensorType = 94;
  EXPECT_EQ(SDIGetSensorCalibration(sdi_), 0);
  // Empty traffic shows the read sent no command at all for this type.
  EXPECT_EQ(line_.SensorTraffic(), "");
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorCalibration no calibration for version RQ-4"));

  sdi_.sn = "77";
  sdi_.address = '4';
  sdi_.calibration = "9 9 9";
  // 0 means the calibration write was skipped, yet the settings write still returns 1: serial
  // number and address reach the sensor while its own '1 2 3' stays, as checked below.
  EXPECT_EQ(SDISetSensorCalibration(sdi_, nullptr), 0);
  EXPECT_EQ(SDISetSensorSettings(sdi_), 1);
  EXPECT_TRUE(Logged("KivoSDI12: SDISetSensorCalibration skipped RQ-4"));
  line_.WithSensor([](sim::SimSensor& s) {
    EXPECT_EQ(s.SerialNumber(), "77");
    EXPECT_EQ(s.Address(), '4');
    EXPECT_EQ(s.Calibration(), "1 2 3");
    return 0;
  });
}

TEST_F(SdiCalibrationTest, Q3FirmwareMinusOnesAreStoredAsZeros) {
  UseSensor(Sensor(122, 350, "1.0 -1 2.0 -1", "2 2 2 2 2"));
  EXPECT_EQ(ReadCalibration(sdi_), 1);
  // Each '-1' of the first calibration comes back as '+0'; the second calibration, which holds
  // none, is kept as given.
  EXPECT_EQ(sdi_.calibration, "1.0 +0 2.0 +0");
  EXPECT_EQ(sdi_.calibration2, "2 2 2 2 2");
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorCalibration updated X4 to remove '-1'"));
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorCalibration found calibration X4 \"1.0 +0 2.0 +0\""));
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorCalibration found calibration Xa \"2 2 2 2 2\""));
  // The attention probe goes first.
  EXPECT_NE(line_.SensorTraffic().find("?!|?X4!|?Xa!"), std::string::npos);
}

TEST_F(SdiCalibrationTest, DefaultSecondCalibrationsByTypeAndVersion) {
  struct Case {
    int type;
    uint32_t version;
    std::string onSensor;  // "ERROR" makes the sensor refuse "?Xa!"
    std::string expected;
    const char* verb;
  };
  // Each row gives type, version, the sensor's answer to '?Xa!', the calibration2 expected
  // afterwards, and the log verb: 'set' where the library put in its own value, 'found' where the
  // sensor's answer stands.
  const Case cases[] = {
      {122, 350, "ERROR", kOldDefault, "set"},
      {122, 380, "ERROR", kQ3Default, "set"},
      {122, 400, "ERROR", "ERROR", "found"},  // no default from 400 on: the answer stands
      {119, 352, "ERROR", kOldDefault, "set"},
      {119, 353, "ERROR", kQ5ADefault, "set"},
      {119, 402, "ERROR", "ERROR", "found"},
      {92, 300, "ERROR", "ERROR", "found"},
      // A sensor that still reports the old defaults gets its firmware's new ones.
      {122, 380, kOldDefault, kQ3Default, "set"},
      {119, 400, kOldDefault, kQ5ADefault, "set"},
      {122, 350, kOldDefault, kOldDefault, "found"},
      {122, 380, "1 1.5 2.5 3.5 4.5", "1 1.5 2.5 3.5 4.5", "found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.version) + " " + c.onSensor);
    UseSensor(Sensor(c.type, c.version, "5 6", c.onSensor == "ERROR" ? "" : c.onSensor));
    if (c.onSensor == "ERROR") SetFaults([](sim::SimSensorFaults& f) { f.refused = {"Xa"}; });
    // Type and version are set directly instead of read from the sensor, so each case exercises
    // only the calibration commands.
    sdi_.sensorType = static_cast<uint8_t>(c.type);
    sdi_.version = c.version;
    // The read reports 1 in every row, even where calibration2 ends up holding the text 'ERROR'.
    EXPECT_EQ(SDIGetSensorCalibration(sdi_), 1);
    EXPECT_EQ(sdi_.calibration2, c.expected);
    EXPECT_TRUE(Logged("SDIGetSensorCalibration " + std::string(c.verb) + " calibration Xa \"" +
                       c.expected + "\""));
  }
}

TEST_F(SdiCalibrationTest, UnansweredSecondCalibration) {
  // A short timeout and two attempts let the ignored '?Xa!' end quickly; the log shows it ends
  // with error -22.
  sdi_.timeoutMs = 100;
  sdi_.attempts = 2;
  // A Q3A of 3.50 gets the default; a WP-7 cannot do without it.
  UseSensor(Sensor(122, 350, "5 6", "7 8"));
  SetFaults([](sim::SimSensorFaults& f) { f.ignored = {"Xa"}; });
  EXPECT_EQ(ReadCalibration(sdi_), 1);
  // Type 122 at version 350 falls back to kOldDefault exactly as when Xa is refused.
  EXPECT_EQ(sdi_.calibration2, kOldDefault);
  EXPECT_TRUE(Logged("KivoSDI12: SDIGetSensorCalibration received error -22 looking for Xa"));

  // For type 'y' no default is filled in: with Xa unanswered, the whole settings read returns
  // kSdiUnanswered.
  UseSensor(Sensor('y', 400, "5 6", "7 8"));
  SetFaults([](sim::SimSensorFaults& f) { f.ignored = {"Xa"}; });
  EXPECT_EQ(SDIGetSensorSettings(sdi_), kSdiUnanswered);
}

TEST_F(SdiCalibrationTest, OldDrainGaugeCalibrationIsConverted) {
  UseSensor(Sensor('u', 300, "1 2 4 0 10 20 0 0 9"));
  EXPECT_EQ(SDIGetSensorSettings(sdi_), 1);
  // At version 300 the nine numbers are rewritten during SDIGetSensorSettings into six terms, the
  // first three decimals long, the next three in exponent form and the last two with one decimal.
  EXPECT_EQ(sdi_.calibration, "1.000 -1.000000e+03 5.000000e+02 0.000000e+00 15.0 9.0");

  UseSensor(Sensor('u', 340, "1 2 4 0 10 20 0 0 9"));
  EXPECT_EQ(SDIGetSensorSettings(sdi_), 1);
  EXPECT_EQ(sdi_.calibration, "1 2 4 0 10 20 0 0 9");
  // At version 340 the text was left as read and the conversion reports 0.
  EXPECT_EQ(SDIConvertCalibration(sdi_), 0);

  // Fewer than nine numbers: the missing ones and the derived terms count as 0.
  sdi_.version = 300;
  sdi_.calibration = "5 7";
  // With only '5 7' given, the first term is 5.000 and the second number, 7, shows in none of the
  // six terms.
  EXPECT_EQ(SDIConvertCalibration(sdi_), 1);
  EXPECT_EQ(sdi_.calibration, "5.000 0.000000e+00 0.000000e+00 0.000000e+00 0.0 0.0");
}

TEST_F(SdiCalibrationTest, WhichCalibrationsAreWrittenBackByType) {
  struct Case {
    int type;
    bool second;
    bool third;
  };
  // Type 92 writes back the first and second calibrations, 93 all three, and 108 and 'q' only the
  // first.
  for (const Case c : {Case{92, true, false}, Case{108, false, false}, Case{93, true, true},
                       Case{'q', false, false}}) {
    SCOPED_TRACE(c.type);
    sim::SimSensorConfig config = Sensor(c.type, 400, "1 1", "2 2");
    config.calibrationXO = "3 3";
    UseSensor(config);
    ASSERT_EQ(SDIGetSensorSettings(sdi_), 1);
    // Only type 93 comes out of the read with a valid third calibration.
    EXPECT_EQ(sdi_.calibrationXOValid, c.third);
    // The update wipes the sensor; the capture goes back.
    line_.WithSensor([](sim::SimSensor& s) {
      // Steps through the information memory 128 addresses at a time, erasing a segment at each,
      // so anything the sensor holds afterwards came from the write.
      for (uint32_t a = sim::SimFlash::kInfoStart; a < sim::SimFlash::kInfoEnd; a += 128) {
        s.Flash().EraseSegment(a);
      }
      // Clearing received commands leaves only the write's traffic for the checks below.
      s.ClearReceived();
      return 0;
    });
    EXPECT_EQ(SDISetSensorCalibration(sdi_, nullptr), 1);
    const std::string traffic = line_.SensorTraffic();
    EXPECT_NE(traffic.find("?X51 1!"), std::string::npos) << traffic;
    EXPECT_EQ(traffic.find("?Xb2 2!") != std::string::npos, c.second) << traffic;
    EXPECT_EQ(traffic.find("?XO3 3!") != std::string::npos, c.third) << traffic;
    line_.WithSensor([&c](sim::SimSensor& s) {
      EXPECT_EQ(s.Calibration(), "1 1");
      // Where no '?Xb' write went out, the erased sensor is left with an empty second calibration.
      EXPECT_EQ(s.Calibration2(), c.second ? "2 2" : "");
      return 0;
    });
  }
  // Logged by the type-93 pass, the only one that writes XO.
  EXPECT_TRUE(Logged("SDISetSensorCalibration successfully set sensor XO calibration to \"3 3\""));
}

TEST_F(SdiCalibrationTest, ThirdCalibrationRefusedOnReadIsNotWrittenBack) {
  sim::SimSensorConfig config = Sensor(93, 400, "1 1", "2 2");
  UseSensor(config);
  SetFaults([](sim::SimSensorFaults& f) { f.refused = {"XO"}; });
  ASSERT_EQ(SDIGetSensorSettings(sdi_), 1);
  EXPECT_FALSE(sdi_.calibrationXOValid);
  EXPECT_TRUE(Logged("SDIGetSensorCalibration received \"ERROR\" response looking for XO"));
  EXPECT_EQ(SDISetSensorCalibration(sdi_, nullptr), 1);
  EXPECT_EQ(line_.SensorTraffic().find("?XO"), line_.SensorTraffic().rfind("?XO!"));
}

TEST_F(SdiCalibrationTest, WriteOutcomes) {
  struct Case {
    const char* name;
    std::string calibration;
    std::string calibration2;
    bool refuse;
    int result;
    bool sent;
  };
  // A calibration travels whole, however long the sensor gave it.
  const std::string fits = "1.012500 -4.200000e-01 3.750000e+01 3.300000e-03 125.0 -40.0";
  // One character past kSdiCalibrationChars; a value this long is refused with kSdiValueTooLong
  // before anything is sent.
  const std::string tooLong(kSdiCalibrationChars + 1, '1');
  // 'empty' returns 0 and sends nothing, logged as lacking a valid X5 calibration. 'refused' sends
  // its commands and returns kSdiRefused. A '!' inside a value is refused as too long.
  const Case cases[] = {
      {"accepted", fits, "2 2", false, 1, true},
      {"refused", "1 1", "2 2", true, kSdiRefused, true},
      {"empty", "", "2 2", false, 0, false},
      {"first too long", tooLong, "2 2", false, kSdiValueTooLong, false},
      {"second too long", "1 1", tooLong, false, kSdiValueTooLong, false},
      {"holds a bang", "1!1", "2 2", false, kSdiValueTooLong, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseSensor(Sensor(92));
    if (c.refuse) SetFaults([](sim::SimSensorFaults& f) { f.refuseWrites = true; });
    sdi_.sensorType = 92;
    sdi_.calibration = c.calibration;
    sdi_.calibration2 = c.calibration2;
    EXPECT_EQ(SDISetSensorCalibration(sdi_, nullptr), c.result);
    EXPECT_EQ(!line_.SensorTraffic().empty(), c.sent);
  }
  EXPECT_TRUE(Logged("KivoSDI12: SDISetSensorCalibration doesn't have a valid X5 calibration"));
  EXPECT_TRUE(Logged("KivoSDI12: SDISetSensorCalibration did not set sensor calibration"));
  EXPECT_TRUE(Logged("SDISetSensorCalibration refused Xb calibration"));
}

TEST_F(SdiCalibrationTest, GivenTextIsWrittenInsteadOfTheCapture) {
  sdi_.sensorType = 'q';
  sdi_.calibration = "1 1";
  // A non-null text argument is written in place of sdi.calibration, so the sensor ends with '4 4'
  // rather than '1 1'.
  EXPECT_EQ(SDISetSensorCalibration(sdi_, "4 4"), 1);
  EXPECT_EQ(line_.WithSensor([](sim::SimSensor& s) { return s.Calibration(); }), "4 4");
}

}  // namespace
}  // namespace kivo::test
