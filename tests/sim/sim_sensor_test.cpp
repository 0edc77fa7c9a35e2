/*
 * Drives a SimSensor through the command text a host would send and checks its answers, what those
 * commands leave in its simulated flash, and how its resident loader, restarts and reflash faults
 * behave. Settings live in the information-memory segments, so erasing those segments brings the
 * factory values back. The Reflash helper plays the end of an update: it asks for the loader with
 * "?B!", sends the connect probe "P", then a 'V' frame carrying the built-in image's vectors, and
 * expects exactly one restart. Most cases then read the outcome through State(), whose JSON form
 * the last test checks.
 */
#include "sim/sim_sensor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "loader/embedded_image.h"
#include "loader/image_self_check.h"
#include "tests/sim/loader_frames.h"

namespace kivo::sim {
namespace {

TEST(SimSensor, AnswersWhenAddressedAndKeepsWritesInInformationMemory) {
  SimSensorConfig config;
  config.address = '2';
  SimSensor sensor(config);
  // "?!" is answered whatever the address; "2!" must name this sensor's own address.
  EXPECT_EQ(sensor.Command("?!"), "2\r\n");
  EXPECT_EQ(sensor.Command("2!"), "2\r\n");
  EXPECT_EQ(sensor.Command("0!"), "");  // another sensor's address
  // "2A5!" moves the sensor to address 5, which every later answer starts with.
  EXPECT_EQ(sensor.Command("2A5!"), "5\r\n");
  // A value written through X5 reads back through X4 as "5 7 8"; a write is answered "OK".
  EXPECT_EQ(sensor.Command("?X57 8!"), "5OK\r\n");
  EXPECT_EQ(sensor.Command("?X4!"), "5 7 8\r\n");
  EXPECT_EQ(sensor.Command("?X9 121!"), "5OK\r\n");
  EXPECT_EQ(sensor.Command("?X8!"), "5y\r\n");
  EXPECT_EQ(sensor.Command("?XQ!"), "");  // unknown: SDI-12 sensors stay quiet

  // What the sensor keeps is in its flash: an erase takes it back to the factory.
  EXPECT_FALSE(sensor.Flash().IsErased(SimFlash::kInfoStart, 128));
  // Erases every information segment, so the settings written above are gone.
  for (uint32_t a = SimFlash::kInfoStart; a < SimFlash::kInfoEnd; a += 128) {
    sensor.Flash().EraseSegment(a);
  }
  // Back at factory values: address 0, an empty X4 read and type 92.
  EXPECT_EQ(sensor.Command("?!"), "0\r\n");
  EXPECT_EQ(sensor.Command("?X4!"), "0\r\n");
  EXPECT_EQ(sensor.Command("?X#!"), "0\r\n");
  EXPECT_EQ(sensor.Type(), 92);
  EXPECT_TRUE(sensor.State().settingsErased);
}

TEST(SimSensor, ValueLongerThanItsSegmentIsRefused) {
  SimSensor sensor;
  // A 128-character value plus its command does not fit, so it is refused. The calibration keeps
  // its default.
  EXPECT_EQ(sensor.Command("?X5" + std::string(128, '1') + "!"), "0ERROR\r\n");
  EXPECT_EQ(sensor.Calibration(), "1.0 0.5 0.25");
}

TEST(SimSensor, FirmwareIsSilentWhileTheLoaderRuns) {
  SimSensor sensor;
  // "?B!" starts the loader; while it waits, the firmware does not answer even "?!".
  EXPECT_EQ(sensor.Command("?B!"), "0\r\n");
  EXPECT_EQ(sensor.ResidentLoader().State(), LoaderState::kWaitingForConnection);
  EXPECT_EQ(sensor.Command("?!"), "");
  EXPECT_NE(sensor.Loader(), nullptr);

  SimSensorConfig config;
  config.hasLoader = false;
  SimSensor without(config);
  // A sensor built without a loader answers the request with "No BSL" and has no loader to hand
  // out.
  EXPECT_EQ(without.Command("?B!"), "0No BSL\r\n");
  EXPECT_EQ(without.Loader(), nullptr);
}

// Collects what the loader answers.
class TextSink : public ReplySink {
 public:
  // Keeps only the bytes; pauses and baud changes don't matter to these tests.
  void Write(std::string_view bytes) override { text.append(bytes); }
  void Pause(uint32_t) override {}
  void SetBaud(uint32_t) override {}
  std::string text;
};

// What an update does to the sensor's loader at its end: "V" with the image's own
// vectors, which restarts the sensor into the firmware the flash holds.
void Reflash(SimSensor& sensor) {
  // The loader request must be answered with the sensor's current address before any frame is
  // sent.
  ASSERT_EQ(sensor.Command("?B!"), std::string(1, sensor.Address()) + "\r\n");
  std::string vectors;
  for (uint32_t word : EmbeddedFirmware().vectors) {
    char text[8];
    // Each vector word becomes four uppercase hex digits, e.g. 0x1A2B gives "1A2B".
    std::snprintf(text, sizeof text, "%04X", word);
    vectors += text;
  }
  TextSink sink;
  // "P" is the connect probe; the 'V' frame after it restarts the sensor into what the flash
  // holds.
  sensor.ResidentLoader().OnHostBytes("P" + Frame('V', vectors), sink);
  // Exactly one restart, so a second Reflash on the same sensor would fail here.
  ASSERT_EQ(sensor.State().restarts, 1);
}

void EraseInformationMemory(SimSensor& sensor) {
  for (uint32_t a = SimFlash::kInfoStart; a < SimFlash::kInfoEnd;
       a += SimFlash::kInfoSegmentBytes) {
    sensor.Flash().EraseSegment(a);
  }
}

// The running firmware's version comes from the name stored in the image. A nonzero updatedVersion
// replaces it, and a power cycle keeps the configured 105.
TEST(SimSensor, ReportsTheVersionOfTheFirmwareItRuns) {
  // Where the built-in image keeps its name ("BRN22 1.07"): behind the descriptor area.
  const uint32_t nameAt = kSelfCheckDescriptorAddress + 128;
  struct Case {
    const char* name;
    uint32_t updatedVersion;
    std::function<void(SimSensor&)> change;  // before the restart
    bool byVectors;                          // else a power cycle
    uint32_t version;
  };
  const Case cases[] = {
      {"the built-in image", 0, nullptr, true, 107},
      {"an image naming another version", 0,
       [nameAt](SimSensor& s) {
         s.Flash().EraseSegment(nameAt);
         // A NUL-terminated name reading version 2.15, which this case expects as 215.
         s.Flash().Program(nameAt, {'Q', '7', 'C', ' ', '2', '.', '1', '5', 0});
       },
       true, 215},
      {"an image naming none", 0, [nameAt](SimSensor& s) { s.Flash().EraseSegment(nameAt); }, true,
       static_cast<uint32_t>(kEmbeddedImageVersion)},
      {"a version given outright", 123, nullptr, true, 123},
      {"a power cycle keeps the old firmware", 0, nullptr, false, 105},
      {"a power cycle after an erase", 0,
       [](SimSensor& s) {
         // The loader starts first, as in an update, then the first main segment is erased.
         s.Command("?B!");
         s.Flash().EraseSegment(SimFlash::kMainStart);
       },
       false, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSensorConfig config;
    // 105 is the version the sensor runs before any restart.
    config.version = 105;
    config.updatedVersion = c.updatedVersion;
    SimSensor sensor(config);
    if (c.change) c.change(sensor);
    if (c.byVectors) {
      Reflash(sensor);
    } else {
      sensor.PowerCycle();
    }
    EXPECT_EQ(sensor.State().version, c.version);
    char digits[8];
    // Zero-padded to three digits, e.g. 107 gives "107", between the identification text and
    // "SN0001".
    std::snprintf(digits, sizeof digits, "%03u", c.version);
    EXPECT_EQ(sensor.State().identification, std::string("013VAZAVAD BRN22 ") + digits + "SN0001");
  }
}

// After a power cycle, intact firmware runs and the loader stops. With its first main segment
// erased, the loader keeps waiting and the firmware stays silent.
TEST(SimSensor, PowerCycleStartsWhatTheFlashHolds) {
  struct Case {
    const char* name;
    bool damageFirmware;
    LoaderState after;
  };
  for (const Case& c : {Case{"intact firmware", false, LoaderState::kNotRunning},
                        Case{"erased firmware", true, LoaderState::kWaitingForConnection}}) {
    SCOPED_TRACE(c.name);
    SimSensor sensor;
    EXPECT_EQ(sensor.Command("?B!"), "0\r\n");
    TextSink sink;
    sensor.ResidentLoader().OnHostBytes("P", sink);
    // Silences the loader, so the check below shows whether a power cycle lifts it.
    sensor.ResidentLoader().GoSilent(0);
    if (c.damageFirmware) sensor.Flash().EraseSegment(SimFlash::kMainStart);
    sensor.PowerCycle();
    EXPECT_EQ(sensor.ResidentLoader().State(), c.after);
    EXPECT_EQ(sensor.Command("?!"), c.after == LoaderState::kNotRunning ? "0\r\n" : "");
    sink.text.clear();
    sensor.ResidentLoader().OnHostBytes("\r", sink);  // a silenced loader answers again
    EXPECT_EQ(sink.text, c.after == LoaderState::kNotRunning ? "" : "$\r");
  }
}

// After a reflash the chosen write is ignored (no answer), dropped ("OK" but nothing kept) or
// refused ("ERROR"). Before the reflash it is taken as usual.
TEST(SimSensor, NewFirmwareMishandlesTheChosenWrite) {
  struct Case {
    const char* fault;
    const char* command;
    const char* answer;  // after the reflash (before it, the write is taken as usual)
    std::function<std::string(const SimSensor&)> stored;
  };
  auto sn = [](const SimSensor& s) { return s.SerialNumber(); };
  auto cal1 = [](const SimSensor& s) { return s.Calibration(); };
  auto cal2 = [](const SimSensor& s) { return s.Calibration2(); };
  auto cal3 = [](const SimSensor& s) { return s.CalibrationXO(); };
  auto address = [](const SimSensor& s) { return std::string(1, s.Address()); };
  auto type = [](const SimSensor& s) { return std::to_string(s.Type()); };
  const Case cases[] = {
      {"ignore:X#", "?X#0451-22!", "", sn},           {"drop:X#", "?X#0451-22!", "0OK\r\n", sn},
      {"refuse:X#", "?X#0451-22!", "0ERROR\r\n", sn}, {"ignore:X5", "?X52 3!", "", cal1},
      {"drop:Xb", "?Xb4 5!", "0OK\r\n", cal2},        {"refuse:XO", "?XO6 7!", "0ERROR\r\n", cal3},
      {"drop:X9", "?X9 93!", "0OK\r\n", type},        {"ignore:A", "0A3!", "", address},
      {"drop:A", "0A3!", "3\r\n", address},           {"refuse:A", "0A3!", "0ERROR\r\n", address},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.command);
    SimSensor sensor;
    const std::string fault = c.fault;
    const std::string kind = fault.substr(0, fault.find(':'));
    const std::string name = fault.substr(fault.find(':') + 1);
    SimReflashFaults& faults = sensor.Faults().afterReflash;
    (kind == "ignore" ? faults.ignore : kind == "drop" ? faults.drop : faults.refuse).insert(name);

    // The old firmware takes it.
    const std::string before = c.stored(sensor);
    EXPECT_NE(sensor.Command(c.command), "");
    const std::string taken = c.stored(sensor);
    EXPECT_NE(taken, before);
    // An address write leaves the sensor at 3, so "3A0!" moves it back to 0 and the same "0A3!"
    // reaches it after the reflash.
    if (c.command[0] == '0') sensor.Command(std::string(1, sensor.Address()) + "A0!");

    Reflash(sensor);
    // Whatever the reflash left in place is the baseline the faulty write must not change.
    const std::string held = c.stored(sensor);
    EXPECT_EQ(sensor.Command(c.command), c.answer);
    EXPECT_EQ(c.stored(sensor), held);
  }
}

TEST(SimSensor, ReadsOfAFaultyWriteStillAnswer) {
  SimSensor sensor;
  sensor.Faults().afterReflash.ignore = {"X#", "XO"};
  Reflash(sensor);
  // Only writes are affected: reads of the same settings still answer.
  EXPECT_EQ(sensor.Command("?X#!"), "000123\r\n");
  EXPECT_EQ(sensor.Command("?XO!"), "0\r\n");
  // X5 is not in the ignore set, so its write is still answered "OK".
  EXPECT_EQ(sensor.Command("?X52!"), "0OK\r\n");  // another write
}

TEST(SimSensor, NewFirmwareWithoutATypeReportsNoneUntilOneIsWritten) {
  SimSensor sensor;
  sensor.Faults().afterReflash.noType = true;
  // Before the reflash the old firmware reports its own type, even after the settings are erased.
  EXPECT_EQ(sensor.Command("?X8!"), "0\\\r\n");
  EraseInformationMemory(sensor);
  EXPECT_EQ(sensor.Command("?X8!"), "0\\\r\n");  // the old firmware has its own type
  Reflash(sensor);
  // The new firmware reports type 0 until a type is written.
  EXPECT_EQ(sensor.Command("?X8!"), "0\r\n");
  EXPECT_EQ(sensor.State().type, 0);
  // The host's fallback, the identification, names none of the models it knows.
  for (const char* model : {"Q3A", "QC-B", "QC-A"}) {
    EXPECT_EQ(sensor.State().identification.find(model), std::string::npos) << model;
  }
  // Once 92 is written, the type reads back as before.
  EXPECT_EQ(sensor.Command("?X9 92!"), "0OK\r\n");
  EXPECT_EQ(sensor.Command("?X8!"), "0\\\r\n");
}

// The state is JSON whatever the sensor holds: quotes, control characters and bytes
// that are not UTF-8 (U+FFFD in their place) included.
TEST(SimSensor, StateAsJson) {
  // Values that need escaping: a quote, a backslash, a tab and a byte that is not UTF-8.
  SimSensorConfig config;
  config.sn = "A\"B\\C";
  config.calibration = "1\t2";
  config.calibration2 = "caf\xE9";
  config.firmwareInPlace = false;
  config.version = 123;
  // With nothing after the version, the identification ends at "123".
  config.identificationRest = "";
  SimSensor sensor(config);
  // This parse throws on invalid JSON, which fails the test.
  const nlohmann::json state = nlohmann::json::parse(ToJson(sensor.State()));
  EXPECT_EQ(state.at("address"), "0");
  EXPECT_EQ(state.at("sn"), "A\"B\\C");
  EXPECT_EQ(state.at("calibration"), "1\t2");
  // The byte 0xE9 comes back as U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(state.at("calibration2"), "caf\xEF\xBF\xBD");
  EXPECT_EQ(state.at("type"), 92);
  EXPECT_EQ(state.at("version"), 123);
  EXPECT_EQ(state.at("identification"), "013VAZAVAD BRN22 123");
  EXPECT_EQ(state.at("loaderState"), "not running");
  // firmwareIntact follows firmwareInPlace from the config.
  EXPECT_EQ(state.at("firmwareIntact"), false);
  EXPECT_EQ(state.at("restarts"), 0);
}

}  // namespace
}  // namespace kivo::sim
