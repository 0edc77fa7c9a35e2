/*
 * Exercises SimCommDevice as the host sees it. In prompt mode it collects bytes into lines ending
 * in "\r" and answers each one as "\r<answer>\r>". The control characters "[", "]", "`" and "|"
 * switch it between three modes: its prompt, pass-through of "!"-terminated commands to an SdiBus,
 * and a raw bridge to the bus's loader, where "|" sends a break. FakeBus records commands, breaks
 * and power cycles. RecordingSink keeps every write, rate change and pause in order, so each
 * expectation covers exactly what one chunk of input caused.
 */
#include "sim/sim_comm_device.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/scripted_peer.h"
#include "sim/sdi_bus.h"
#include "sim/sim_loader.h"
#include "tests/sim/recording_sink.h"

namespace kivo::sim {
namespace {

// A sensor bus that answers "?I!" and "?!" and lends a scripted loader.
class FakeBus : public SdiBus {
 public:
  // Only "?I!" and "?!" get an answer. Any other command returns an empty string, which the device
  // passes on as no write at all.
  std::string Command(std::string_view command) override {
    commands.emplace_back(command);
    if (command == "?I!") return "013VENDOR01MODEL1400SN123\r\n";
    if (command == "?!") return "0\r\n";
    return {};
  }
  void Break() override { ++breaks; }
  // When withLoader is false this returns null, and the bridge then drops whatever the host sends.
  SimEndpoint* Loader() override { return withLoader ? &loader : nullptr; }
  void PowerCycle() override { ++powerCycles; }

  std::vector<std::string> commands;
  int breaks = 0;
  int powerCycles = 0;
  bool withLoader = true;
  // The scripted loader answers "?\r" to any chunk that holds a return, and it always asks for
  // 57600 baud. The bridge tests expect no "B:" event, so the device must keep the loader's rate
  // change off the host line.
  ScriptedPeer loader{[](std::string_view bytes, ReplySink& out) {
    if (bytes.find('\r') != std::string_view::npos) out.Write("?\r");
    out.SetBaud(57600);  // the loader's own rate must not reach the line
  }};
};

class SimCommDeviceTest : public testing::Test {
 protected:
  // Returns only the events produced by this chunk, because Take empties the sink.
  std::vector<std::string> Send(std::string_view bytes) {
    device.OnHostBytes(bytes, sink);
    return sink.Take();
  }
  FakeBus bus;
  // With this configuration the answers are "QK 2.10" for get -ver, "C" for get -hver and "64" for
  // get -batt.
  SimCommDevice device{PravikConfig("2.10", 'C', "64"), &bus};
  RecordingSink sink;
};

TEST_F(SimCommDeviceTest, PromptAnswersEndWithThePrompt) {
  struct Case {
    const char* line;
    const char* answer;
  };
  // A bare "\r" gives only the framing "\r>", and an unknown get command gives "\rERROR\r>".
  for (Case c : {Case{"get -ver\r", "\rQK 2.10\r>"}, Case{"get -hver\r", "\rC\r>"},
                 Case{"get -batt\r", "\r64\r>"}, Case{"logout\r", "\rOK\r>"}, Case{"\r", "\r>"},
                 Case{"get -nothing\r", "\rERROR\r>"},
                 Case{"show\r", "\rID: PRAVIK\rVersion: 2.10\rRadio: 0\rWake: 60\rResets: 0\r>"}}) {
    EXPECT_EQ(Send(c.line), Events{"W:" + std::string(c.answer)}) << c.line;
  }
}

// Several lines in one chunk produce one write each. The Sorvel configuration has its own version
// prefix and refuses hver and batt. The old logger configuration refuses get -ver and set -baud
// but shows its ID and a reset count of 3.
TEST_F(SimCommDeviceTest, ConfigurationsDifferWhereTheyShould) {
  SimCommDevice sorvel{SorvelConfig("1.07")};
  sorvel.OnHostBytes("get -ver\rget -hver\rget -batt\r", sink);
  EXPECT_EQ(sink.Take(), (Events{"W:\rQSD 1.07\r>", "W:\rERROR\r>", "W:\rERROR\r>"}));
  SimCommDevice old{OldLoggerConfig("1.12", "TUV1")};
  old.OnHostBytes("get -ver\rshow\rset -baud 4\r", sink);
  EXPECT_EQ(sink.Take(),
            (Events{"W:\rERROR\r>", "W:\rID: TUV1\rVersion: 1.12\rRadio: 0\rWake: 60\rResets: 3\r>",
                    "W:\rERROR\r>"}));
}

// A partial line is buffered across chunks and produces nothing until its "\r" arrives. Received
// lists only complete lines.
TEST_F(SimCommDeviceTest, LinesMayArriveInPieces) {
  EXPECT_TRUE(Send("get -v").empty());
  EXPECT_EQ(Send("er\rget -hv"), Events{"W:\rQK 2.10\r>"});
  EXPECT_EQ(Send("er\r"), Events{"W:\rC\r>"});
  EXPECT_EQ(device.Received(), (Events{"get -ver\r", "get -hver\r"}));
}

// The "OK" is written before the "B:" event, so the host gets the answer at the old rate. Code 4
// gives 115200 and 0 gives 9600. Code 7 is refused, and the rate stays at 9600.
TEST_F(SimCommDeviceTest, BaudChangeAnswersFirstThenSwitches) {
  EXPECT_EQ(Send("set -baud 4\r"), (Events{"W:\rOK\r>", "B:115200"}));
  EXPECT_EQ(device.Baud(), 115200u);
  EXPECT_EQ(Send("set -baud 0\r"), (Events{"W:\rOK\r>", "B:9600"}));
  EXPECT_EQ(Send("set -baud 7\r"), Events{"W:\rERROR\r>"});
  EXPECT_EQ(device.Baud(), 9600u);
}

// Each fault is armed for a single use on "set -baud 4\r". Where a fault still lets the command
// through (echo, silence, a missing terminator, a late answer), the rate still switches. Where it
// replaces the answer with a loader's, nothing switches.
TEST_F(SimCommDeviceTest, FaultsSpoilAnswers) {
  struct Case {
    CommFault fault;
    Events events;
  };
  for (const Case& c :
       {Case{CommFault::kEcho, {"W:set -baud 4\r\rOK\r>", "B:115200"}},
        Case{CommFault::kError, {"W:\rERROR\r>"}}, Case{CommFault::kQuestion, {"W:\r?\r>"}},
        Case{CommFault::kEmptyAnswer, {"W:\r\r>"}}, Case{CommFault::kSilence, {"B:115200"}},
        Case{CommFault::kBarePrompt, {"W:>"}}, Case{CommFault::kBareReturn, {"W:\r"}},
        Case{CommFault::kNoTerminator, {"W:\rOK\r", "B:115200"}},
        Case{CommFault::kLoaderActive, {"W:+BSL\r"}}, Case{CommFault::kLoaderWaiting, {"W:$"}},
        Case{CommFault::kLastMoment, {"P:380", "W:\rOK\r>", "B:115200"}}}) {
    // Every case starts with no rules left over from an earlier fault.
    device.ClearFaults();
    device.Inject(c.fault, "set -baud 4\r", 1);
    EXPECT_EQ(Send("set -baud 4\r"), c.events) << static_cast<int>(c.fault);
    // This shows the single use was spent, and it puts the rate back at 9600 before the next case.
    EXPECT_EQ(Send("set -baud 0\r"), (Events{"W:\rOK\r>", "B:9600"}));  // used up
  }
}

// A count of 2 spoils the next two matching lines and then the normal answer returns. Lines that
// don't match are untouched. The injected reply is written verbatim, without the "\r...\r>"
// framing, on both matches here.
TEST_F(SimCommDeviceTest, FaultRulesMatchTheirLineAndCountDown) {
  device.Inject(CommFault::kError, "get -ver\r", 2);
  device.InjectReply("87%", "get -batt\r");
  EXPECT_EQ(Send("get -hver\r"), Events{"W:\rC\r>"});
  EXPECT_EQ(Send("get -ver\r"), Events{"W:\rERROR\r>"});
  EXPECT_EQ(Send("get -ver\r"), Events{"W:\rERROR\r>"});
  EXPECT_EQ(Send("get -ver\r"), Events{"W:\rQK 2.10\r>"});
  EXPECT_EQ(Send("get -batt\r"), Events{"W:87%"});
  EXPECT_EQ(Send("get -batt\r"), Events{"W:87%"});
}

// A babbling or deaf device stays so from the faulted line on.
TEST_F(SimCommDeviceTest, BabbleAndStopReadingLastFromTheirLineOn) {
  // Before the faulted line the device asks for no ticks (0). After it, the device wants a tick
  // every 20 ms and writes "x" on each. The faulted line itself gets no answer.
  device.Config().babbleIntervalMs = 20;
  device.Inject(CommFault::kBabble, "get -ver\r", 1);
  EXPECT_EQ(device.TickMs(), 0u);
  EXPECT_TRUE(Send("get -ver\r").empty());
  EXPECT_EQ(device.TickMs(), 20u);
  device.OnTick(sink);
  device.OnTick(sink);
  EXPECT_EQ(sink.Take(), (Events{"W:x", "W:x"}));

  device.Inject(CommFault::kStopReading, "get -hver\r", 1);
  // Once the stop-reading line arrives, TakesBytes turns false. The "get -batt" that followed in
  // the same chunk is never counted.
  EXPECT_TRUE(device.TakesBytes());
  // The rest of the chunk that carried the line is not taken either.
  EXPECT_TRUE(Send("get -hver\rget -batt\r").empty());
  EXPECT_FALSE(device.TakesBytes());
  EXPECT_EQ(device.Count("get -batt\r"), 0);
}

// In pass-through, bytes are held until "!" and then sent to the bus as one command, whose answer
// is written unchanged. A "]" before the "!" is part of the command and does not change the mode.
// "`" returns to the prompt. Received records each control character and each command as its own
// entry.
TEST_F(SimCommDeviceTest, PassThroughRelaysCommandsAndBreaks) {
  EXPECT_TRUE(Send("[").empty());
  EXPECT_EQ(device.Mode(), CommDeviceMode::kPassThrough);
  EXPECT_TRUE(Send("|").empty());
  EXPECT_EQ(bus.breaks, 1);
  EXPECT_EQ(Send("?I"), Events{});
  EXPECT_EQ(Send("!"), Events{"W:013VENDOR01MODEL1400SN123\r\n"});
  EXPECT_TRUE(Send("?X8!").empty());    // the sensor is silent
  EXPECT_TRUE(Send("?X9 ]!").empty());  // a control character inside a command is data
  EXPECT_EQ(device.Mode(), CommDeviceMode::kPassThrough);
  EXPECT_EQ(bus.commands, (Events{"?I!", "?X8!", "?X9 ]!"}));
  EXPECT_TRUE(Send("`").empty());
  EXPECT_EQ(device.Mode(), CommDeviceMode::kPrompt);
  EXPECT_EQ(Send("get -ver\r"), Events{"W:\rQK 2.10\r>"});
  EXPECT_EQ(device.Received(), (Events{"[", "|", "?I!", "?X8!", "?X9 ]!", "`", "get -ver\r"}));
}

// In the bridge, bytes go to the loader as they arrive and its answers come back unchanged. "]" is
// consumed without being forwarded. "|" goes to the bus as a break rather than to the loader, and
// after "`" nothing more reaches the loader.
TEST_F(SimCommDeviceTest, BridgeCarriesRawBytesToTheLoaderAndBack) {
  EXPECT_TRUE(Send("]").empty());
  EXPECT_EQ(device.Mode(), CommDeviceMode::kLoaderBridge);
  EXPECT_EQ(Send("\r"), Events{"W:?\r"});  // no "B:": the line keeps its rate
  EXPECT_TRUE(Send("g.0095").empty());
  EXPECT_EQ(Send("\rP]"), Events{"W:?\r"});  // "]" changes nothing in the bridge
  EXPECT_EQ(bus.loader.Received(), "\rg.0095\rP");
  EXPECT_EQ(device.Mode(), CommDeviceMode::kLoaderBridge);
  EXPECT_TRUE(Send("|").empty());
  EXPECT_EQ(bus.breaks, 1);
  EXPECT_TRUE(Send("`").empty());
  EXPECT_EQ(device.Mode(), CommDeviceMode::kPrompt);
  EXPECT_EQ(Send("get -ver\r"), Events{"W:\rQK 2.10\r>"});
  EXPECT_EQ(bus.loader.Received(), "\rg.0095\rP");
}

// "[" takes effect in the middle of a chunk. The bytes before it reach the loader, which answers
// "?\r", and "?!" after it goes to the bus as a command.
TEST_F(SimCommDeviceTest, OpenBracketLeavesTheBridgeForPassThrough) {
  Send("]");
  EXPECT_EQ(Send("X01800.017F\r[?!"), (Events{"W:?\r", "W:0\r\n"}));
  EXPECT_EQ(device.Mode(), CommDeviceMode::kPassThrough);
  EXPECT_EQ(bus.commands, Events{"?!"});
}

// With no loader to take them, bridged bytes vanish without an answer and the mode stays the same.
TEST_F(SimCommDeviceTest, BridgeWithoutLoaderDropsBytes) {
  bus.withLoader = false;
  Send("]");
  EXPECT_TRUE(Send("\rP").empty());
  EXPECT_EQ(device.Mode(), CommDeviceMode::kLoaderBridge);
}

// Leaving the prompt discards the half-received "get -v", so the full line that follows is
// answered on its own.
TEST_F(SimCommDeviceTest, ControlCharacterDropsAHalfLine) {
  EXPECT_TRUE(Send("get -v[`").empty());
  EXPECT_EQ(Send("get -ver\r"), Events{"W:\rQK 2.10\r>"});
  EXPECT_EQ(device.Received(), (Events{"[", "`", "get -ver\r"}));
}

// SetMode starts a device in a mode other than its prompt. In pass-through, a prompt line without
// "!" just waits as part of a command. In the bridge, the line is answered by the loader. A
// leading "`" brings either back to the prompt.
TEST_F(SimCommDeviceTest, StartsInTheModeAKilledRunLeftItIn) {
  struct Case {
    CommDeviceMode mode;
    const char* sent;
    Events events;
  };
  const Case cases[] = {
      {CommDeviceMode::kPassThrough, "?I!", {"W:013VENDOR01MODEL1400SN123\r\n"}},
      {CommDeviceMode::kPassThrough, "get -ver\r", {}},  // not a line: part of a command
      {CommDeviceMode::kPassThrough, "`get -ver\r", {"W:\rQK 2.10\r>"}},
      {CommDeviceMode::kLoaderBridge, "get -ver\r", {"W:?\r"}},  // the loader's answer
      {CommDeviceMode::kLoaderBridge, "`get -ver\r", {"W:\rQK 2.10\r>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CommDeviceModeName(c.mode)) + " " + c.sent);
    // Each case gets a new device but shares the fixture's bus and sink.
    SimCommDevice device{PravikConfig(), &bus};
    device.SetMode(c.mode);
    device.OnHostBytes(c.sent, sink);
    EXPECT_EQ(sink.Take(), c.events);
  }
}

// A power cycle returns the device to its prompt at 9600 even after "set -baud 4". It power-cycles
// the bus once and throws away any partial input, so "er\r" on its own is an unknown command
// instead of finishing "get -ver".
TEST_F(SimCommDeviceTest, PowerCycleBringsItBackAtItsPromptAndRestartsTheBus) {
  struct Case {
    const char* name;
    const char* before;  // leaves the device in a mode, with something half-received
  };
  for (const Case& c :
       {Case{"prompt", "get -v"}, Case{"pass-through", "[?X4"}, Case{"bridge", "]X01800"}}) {
    SCOPED_TRACE(c.name);
    // A fresh bus per case keeps powerCycles counting only this case's cycle.
    FakeBus fresh;
    SimCommDevice device{PravikConfig(), &fresh};
    device.OnHostBytes("set -baud 4\r", sink);
    device.OnHostBytes(c.before, sink);
    sink.Take();
    device.PowerCycle();
    EXPECT_EQ(device.Mode(), CommDeviceMode::kPrompt);
    EXPECT_EQ(device.Baud(), 9600u);
    EXPECT_EQ(fresh.powerCycles, 1);
    device.OnHostBytes("er\r", sink);
    EXPECT_EQ(sink.Take(), Events{"W:\rERROR\r>"});  // nothing of the old line is left
  }
}

// The bridge in front of the real simulated loader: its frames and probes pass.
class LoaderBus : public SdiBus {
 public:
  std::string Command(std::string_view) override { return {}; }
  void Break() override {}
  // Unlike FakeBus, this bus always lends a real SimLoader.
  SimEndpoint* Loader() override { return &loader; }
  SimLoader loader;
};

// The bare return gets "?\r", which is the command-mode probe answer in the loader tests. The "g"
// frame is then acknowledged with an answer that begins "+". Each loader answer arrives as its own
// write.
TEST(SimCommDeviceBus, SimulatedLoaderWorksAcrossTheBridge) {
  LoaderBus bus;
  SimCommDevice device{PravikConfig(), &bus};
  RecordingSink sink;
  device.OnHostBytes("]\rg.0095\r", sink);
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0], "W:?\r");
  EXPECT_EQ(sink.events[1].substr(0, 3), "W:+");
  EXPECT_EQ(bus.loader.Frames('g').size(), 1u);
}

// A default device has no bus, so the pass-through command, the break and the bridged bytes all
// produce nothing. Its prompt still answers, with version 2.10.
TEST(SimCommDeviceBus, DefaultBusIsSilent) {
  SimCommDevice device;
  RecordingSink sink;
  device.OnHostBytes("[?I!|]\rP`get -ver\r", sink);
  EXPECT_EQ(sink.events, Events{"W:\rQK 2.10\r>"});
}

}  // namespace
}  // namespace kivo::sim
