// The simulator as its command line puts it together: triggers, the device's
// starting mode and the options that set them up.
#include "sim/sim_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/sim_options.h"
#include "tests/sim/loader_frames.h"
#include "tests/sim/recording_sink.h"

namespace kivo::sim {
namespace {

// What an update writes to reach the loader: pass-through and the loader request,
// then the bridge and the connect probe.
const std::string kStartLoader = "[?B!";
const std::string kAttach = "]P";
// Three 'X' frames in a row, so a trigger counted "@2" lands on kErase2, and the frame after it
// shows whether the loader still answers.
const std::string kErase1 = Frame('X', "01800");
const std::string kErase2 = Frame('X', "01880");
const std::string kErase3 = Frame('X', "01900");

// One scenario: the options to parse, the host writes in order, and what must follow. That is the
// sink's events in order, the announced lines, the sensor loader's state and the rig's device
// mode.
struct RigCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> writes;  // one host write each
  // In the cases, "P:" entries carry the --hold-ms value of the same case, e.g. "P:250". Without
  // --hold-ms the pass-through case expects "P:1500".
  Events events;
  // Lines handed to the rig's callback; each notify case expects one "hit " line naming its
  // trigger, e.g. "hit frame:X@2".
  std::vector<std::string> announced;
  // Compared as text with State().loaderState, e.g. "not running" or "command mode".
  const char* loaderState;
  // Read from the "deviceMode" field of StateJson(), e.g. "bridge", "prompt" or "pass-through".
  const char* deviceMode;
};

// First case traced: five writes give three answers, "0" to the loader request, "#" to the probe
// and "+" to kErase1. kErase2, the second X frame, meets the power cycle, and kErase3 then goes
// unanswered. In the device-power-cycle case kErase2 and kErase3 share one write, so kErase3 is
// lost with the rest of that write. The device then comes back at 9600 baud and answers "get -ver"
// at its prompt.
const RigCase kRigCases[] = {
    {"a power cycle loses the frame that met it",
     {"--at", "frame:X@2=power-cycle"},
     {kStartLoader, kAttach, kErase1, kErase2, kErase3},
     {"W:0\r\n", "W:#\r", "W:+\r"},
     {},
     "not running",
     "bridge"},
    {"a silenced loader leaves that frame unanswered",
     {"--at", "frame:X@2=silence"},
     {kStartLoader, kAttach, kErase1, kErase2, kErase3},
     {"W:0\r\n", "W:#\r", "W:+\r"},
     {},
     "command mode",
     "bridge"},
    {"notify announces and holds the answer",
     {"--at", "frame:X@2=notify", "--hold-ms", "250"},
     {kStartLoader, kAttach, kErase1, kErase2, kErase3},
     {"W:0\r\n", "W:#\r", "W:+\r", "P:250", "W:+\r", "W:+\r"},
     {"hit frame:X@2"},
     "command mode",
     "bridge"},
    {"a device power cycle loses the rest of the write",
     {"--at", "frame:X@2=device-power-cycle"},
     {kStartLoader, kAttach, kErase1, kErase2 + kErase3, "get -ver\r"},
     {"W:0\r\n", "W:#\r", "W:+\r", "B:9600", "W:\rQK 2.10\r>"},
     {},
     "not running",
     "prompt"},
    {"the connect probe counts as a frame",
     {"--at", "frame:P=notify", "--hold-ms", "5"},
     {kStartLoader, kAttach},
     {"W:0\r\n", "P:5", "W:#\r"},
     {"hit frame:P"},
     "command mode",
     "bridge"},
    {"a power cycle at a pass-through command loses it",
     {"--at", "sdi:?X4!@2=power-cycle"},
     {kStartLoader, "?X4!", "?X4!", "?X4!"},
     {"W:0\r\n", "W:0 1.0 0.5 0.25\r\n"},
     {},
     "not running",
     "pass-through"},
    {"a pass-through trigger matches the start of the command",
     {"--at", "sdi:?X5=notify"},
     {"[?X55 6!"},
     {"P:1500", "W:0OK\r\n"},
     {"hit sdi:?X5"},
     "not running",
     "pass-through"},
    {"a device line trigger waits for its K-th line",
     {"--at", "dev:get -batt@2=notify", "--hold-ms", "10"},
     {"get -batt\r", "get -batt\r"},
     {"W:\r87\r>", "P:10", "W:\r87\r>"},
     {"hit dev:get -batt@2"},
     "not running",
     "prompt"},
    {"a device power cycle at a line restarts the sensor too",
     {"--at", "dev:get -ver=device-power-cycle"},
     {kStartLoader, "`get -ver\rget -hver\r", "get -hver\r"},
     {"W:0\r\n", "B:9600", "W:\rB\r>"},
     {},
     "not running",
     "prompt"},
    {"a control character is still carried out when the sensor restarts",
     {"--at", "ctl:[@2=power-cycle"},
     {kStartLoader, "`[?!"},
     {"W:0\r\n", "W:0\r\n"},
     {},
     "not running",
     "pass-through"},
    {"a device left in the bridge answers only after a backtick",
     {"--device-mode", "bridge"},
     {"get -ver\r", "`get -ver\r"},
     {"W:\rQK 2.10\r>"},
     {},
     "not running",
     "prompt"},
};

// No shared state: each run builds its own options, rig and sink.
class SimRigTriggers : public testing::TestWithParam<RigCase> {};

TEST_P(SimRigTriggers, ActAtTheirPoint) {
  const RigCase& c = GetParam();
  SimOptions options;
  std::string error;
  // A case whose arguments do not parse stops here with the parser's reason.
  ASSERT_TRUE(ParseSimOptions(c.args, &options, &error)) << error;
  std::vector<std::string> announced;
  // Keeps every announced line in the order the rig reports it.
  SimRig rig(options, [&announced](const std::string& line) { announced.push_back(line); });
  RecordingSink sink;
  // Each entry is handed over as one call, so how bytes are split across writes is part of the
  // case. A device power cycle drops the rest of the write it happens in.
  for (const std::string& write : c.writes) rig.Endpoint().OnHostBytes(write, sink);
  EXPECT_EQ(sink.events, c.events);
  EXPECT_EQ(announced, c.announced);
  EXPECT_EQ(rig.Sensor().State().loaderState, c.loaderState);
  const std::string json = rig.StateJson();
  // With exceptions off, bad text yields a discarded value rather than throwing, so the is_object
  // check below fails and prints the raw JSON.
  const nlohmann::json state = nlohmann::json::parse(json, nullptr, false);
  ASSERT_TRUE(state.is_object()) << json;
  // value() gives "" when the field is missing, so a missing deviceMode fails the comparison
  // instead of throwing.
  EXPECT_EQ(state.value("deviceMode", ""), c.deviceMode) << json;
}

INSTANTIATE_TEST_SUITE_P(Cases, SimRigTriggers, testing::ValuesIn(kRigCases),
                         [](const testing::TestParamInfo<RigCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             // Test names may hold only letters and digits, so spaces are dropped.
                             // "the connect probe counts as a frame" becomes
                             // "theconnectprobecountsasaframe".
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// Trigger text is KIND:MATCH[@K]=ACTION; without @K the occurrence is 1. "frame:@=silence" shows
// '@' itself can be the match. "frame:@@12" is match '@' at occurrence 12.
TEST(SimTrigger, ParsesWhatAndWhen) {
  struct Case {
    const char* text;
    TapItem item;
    const char* match;
    int occurrence;
    TriggerAction action;
  };
  const Case cases[] = {
      {"frame:X@3=power-cycle", TapItem::kLoaderFrame, "X", 3, TriggerAction::kPowerCycle},
      {"frame:@=silence", TapItem::kLoaderFrame, "@", 1, TriggerAction::kSilence},
      {"frame:@@12=notify", TapItem::kLoaderFrame, "@", 12, TriggerAction::kNotify},
      {"sdi:0A=device-power-cycle", TapItem::kSdiCommand, "0A", 1,
       TriggerAction::kDevicePowerCycle},
      {"dev:get -batt@2=notify", TapItem::kDeviceLine, "get -batt", 2, TriggerAction::kNotify},
      {"ctl:`=notify", TapItem::kControl, "`", 1, TriggerAction::kNotify},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<Trigger> t = ParseTrigger(c.text, &error);
    ASSERT_TRUE(t.has_value()) << error;
    EXPECT_EQ(t->item, c.item);
    EXPECT_EQ(t->match, c.match);
    EXPECT_EQ(t->occurrence, c.occurrence);
    EXPECT_EQ(t->action, c.action);
    // given is the text before the last '=', e.g. "frame:X@3" from "frame:X@3=power-cycle".
    EXPECT_EQ(t->given, std::string(c.text).substr(0, std::string(c.text).rfind('=')));
  }
}

// Every case must be refused, and its reason need only appear somewhere in the message.
TEST(SimOptionsTest, BadValuesAreRefusedWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--at", "frame:X@3"}, "is not TRIGGER=ACTION"},
      {{"--at", "frame:X@3=explode"}, "unknown action \"explode\""},
      {{"--at", "wire:X=notify"}, "unknown trigger \"wire:X\""},
      {{"--at", "frame:XO=notify"}, "needs one character"},
      {{"--at", "ctl:=notify"}, "needs one character"},
      {{"--at", "sdi:=notify"}, "needs a text"},
      {{"--at", "frame:X@0=notify"}, "K counts from 1"},
      {{"--after-reflash", "ignore:X4"}, "unknown fault after a reflash \"ignore:X4\""},
      {{"--after-reflash", "lose:X5"}, "unknown fault after a reflash"},
      {{"--device-mode", "sideways"}, "unknown device mode \"sideways\""},
      {{"--hold-ms", "soon"}, "--hold-ms needs a whole number"},
      {{"--at"}, "--at needs a value"},
      {{"--sensor-version", "1o5"}, "--sensor-version needs a whole number, not \"1o5\""},
      {{"--radio-channel", "three"}, "--radio-channel needs a whole number"},
      {{"--sensr-type", "93"}, "unknown option \"--sensr-type\"; did you mean --sensor-type?"},
      {{"--device-fault", "explode"}, "unknown device fault \"explode\""},
      {{"--logger-fault", "echo*0"}, "--logger-fault needs a positive count"},
      {{"--address", "12"}, "--address needs one character"},
      {{"stray"}, "unexpected argument \"stray\""},
  };
  for (const Case& c : cases) {
    // Labels each case with its first argument and, when present, its value, e.g. "--at
    // frame:X@3".
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    SimOptions options;
    std::string error;
    EXPECT_FALSE(ParseSimOptions(c.args, &options, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// Each --after-reflash adds to the set for its kind: "drop:A" and "drop:Xb" both end up in drop.
// "no-type" takes no name and sets a flag.
TEST(SimOptionsTest, FaultsAfterAReflashAccumulate) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimOptions(
      {"--after-reflash", "ignore:X#", "--after-reflash", "drop:A", "--after-reflash", "refuse:X9",
       "--after-reflash", "no-type", "--after-reflash", "drop:Xb"},
      &options, &error))
      << error;
  const SimReflashFaults& f = options.sensorFaults.afterReflash;
  EXPECT_EQ(f.ignore, (std::set<std::string>{"X#"}));
  EXPECT_EQ(f.drop, (std::set<std::string>{"A", "Xb"}));
  EXPECT_EQ(f.refuse, (std::set<std::string>{"X9"}));
  EXPECT_TRUE(f.noType);
}

// Repeatable options add up in their order; a single value given twice counts once,
// the last; the logger's options fill its part.
TEST(SimOptionsTest, RepeatedOptionsAndTheLogger) {
  SimOptions options;
  std::string error;
  ASSERT_TRUE(ParseSimOptions({"--at", "frame:X@3=notify", "--at", "sdi:0A=power-cycle",
                               "--device-fault", "echo:get -ver", "--device-fault", "silence",
                               "--sensor-version", "105", "--sensor-version", "106",
                               "--logger", "cellular", "--logger-fault", "error:get -site*2",
                               "--radio-channel", "5", "--address", "7", "--sn", "Z\xff"},
                              &options, &error))
      << error;
  ASSERT_EQ(options.triggers.size(), 2u);
  EXPECT_EQ(options.triggers[0].given, "frame:X@3");
  EXPECT_EQ(options.triggers[1].given, "sdi:0A");
  ASSERT_EQ(options.deviceFaults.size(), 2u);
  // A device fault's text is stored with a trailing "\r". "silence" carries no text, so its entry
  // is empty.
  EXPECT_EQ(options.deviceFaults[0].second, "get -ver\r");
  EXPECT_EQ(options.deviceFaults[1].second, "");
  // --sensor-version given twice keeps the last value, 106.
  EXPECT_EQ(options.sensorConfig.version, 106u);
  EXPECT_EQ(options.sensorConfig.address, '7');
  // The serial number keeps its bytes as given, including one that is not UTF-8.
  EXPECT_EQ(options.sensorConfig.sn, "Z\xff");
  // Naming a logger kind also enables the logger.
  EXPECT_TRUE(options.logger.enabled);
  EXPECT_EQ(options.logger.kind, "cellular");
  EXPECT_EQ(options.logger.radioChannel, 5);
  ASSERT_EQ(options.logger.faults.size(), 1u);
  // "error:get -site*2" splits at '*': the count 2 goes to times, and the command gains a trailing
  // "\r".
  EXPECT_EQ(options.logger.faults[0].times, 2);
  EXPECT_EQ(options.logger.faults[0].command, "get -site\r");
}

}  // namespace
}  // namespace kivo::sim
