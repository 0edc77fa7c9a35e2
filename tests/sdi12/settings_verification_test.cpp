// Which restored values count as read back: a run exits 0 only when every value it
// put back is seen on the sensor, so a value that is not checked must be named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdi12/sensor_settings.h"

namespace kivo {
namespace {

SensorSettings Saved(uint8_t type) {
  SensorSettings s;
  s.address = '3';
  s.sn = "A77";
  s.calibration = "9 8 7";
  s.calibration2 = "6 5";
  s.sensorType = type;
  return s;
}

TEST(SettingsVerification, EveryValuePutBackMustReadBack) {
  struct Case {
    const char* name;
    SensorSettings expected;
    SensorSettings found;
    std::vector<std::string> missing;
  };
  SensorSettings noSecond = Saved(92);
  noSecond.calibration2.clear();
  SensorSettings padded = Saved(92);
  padded.calibration = "9 8 7  ";
  SensorSettings otherSerial = Saved(92);
  otherSerial.sn = "B88";
  const Case cases[] = {
      {"all read back", Saved(92), Saved(92), {}},
      {"trailing blanks do not count", Saved(92), padded, {}},
      {"serial number", Saved(92), otherSerial, {"serial number"}},
      {"second calibration lost", Saved(92), noSecond, {"second calibration"}},
      // A type that keeps its own second calibration is not expected to take it.
      {"type 108 keeps its own", Saved(108), noSecond, {}},
      // Without a type nothing says the second calibration went back: only the
      // sensor showing it counts.
      {"type not known", Saved(0), noSecond, {"second calibration"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SDISettingsNotRestored(c.expected, c.found, 0), c.missing);
  }
}

}  // namespace
}  // namespace kivo
