/*
 * Exercises SimLoader, which takes host bytes in chunks of any size. It answers the probes "\r"
 * and "P" by its state (waiting for a connection, command mode, not running). It answers frames of
 * letter, argument, "." and a four-digit hex checksum ending in "\r". "@" sets a write pointer,
 * "W" programs words there and moves it on, "X" erases a segment, and "V" writes the vectors and
 * restarts the sensor. Every probe and frame becomes a LoaderEvent with its reply. Fault controls
 * refuse, silence, drop, garble or delay answers.
 */
#include "sim/sim_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/sim/loader_frames.h"

namespace kivo::sim {
namespace {

// Collects what the loader answers, and the pauses it asks the line for.
class CaptureSink : public ReplySink {
 public:
  // Answers are joined into one string so a whole exchange can be compared at once. Rate changes
  // are ignored.
  void Write(std::string_view bytes) override { written.append(bytes); }
  void Pause(uint32_t ms) override { pauses.push_back(ms); }
  void SetBaud(uint32_t) override {}
  std::string Take() {
    std::string out;
    out.swap(written);
    return out;
  }
  std::string written;
  std::vector<uint32_t> pauses;
};

// Writes sixteen consecutive words as four upper-case hex digits each: 0x8100 gives "8100" "8101"
// … "810F", 64 characters in all.
std::string Vectors16(uint16_t first) {
  std::string text;
  char word[8];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(first + i));
    text += word;
  }
  return text;
}

SimLoader Loader(LoaderState state) {
  SimLoaderConfig config;
  config.initialState = state;
  return SimLoader(config);
}

struct ProbeCase {
  LoaderState state;
  std::string sent;
  std::string answer;
  LoaderState after;
};

class SimLoaderProbes : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SimLoaderProbes, AnswerAsTheStateRequires) {
  const ProbeCase& c = GetParam();
  SimLoader loader = Loader(c.state);
  CaptureSink sink;
  loader.OnHostBytes(c.sent, sink);
  EXPECT_EQ(sink.written, c.answer);
  EXPECT_EQ(loader.State(), c.after);
  // Received holds every byte sent, even bytes the loader ignored.
  EXPECT_EQ(loader.Received(), c.sent);
}

// While waiting, "\r" gets "$\r" and "P" gets "#\r", which connects. In "P\r" the return therefore
// already gets the command-mode "?\r". A frame before connecting is ignored, and a loader that is
// not running answers nothing.
INSTANTIATE_TEST_SUITE_P(
    States, SimLoaderProbes,
    ::testing::Values(
        ProbeCase{LoaderState::kWaitingForConnection, "\r", "$\r",
                  LoaderState::kWaitingForConnection},
        ProbeCase{LoaderState::kWaitingForConnection, "P", "#\r", LoaderState::kCommandMode},
        ProbeCase{LoaderState::kWaitingForConnection, "P\r", "#\r?\r", LoaderState::kCommandMode},
        // a frame means nothing before the connection is made
        ProbeCase{LoaderState::kWaitingForConnection, "g.0095", "",
                  LoaderState::kWaitingForConnection},
        ProbeCase{LoaderState::kCommandMode, "\r", "?\r", LoaderState::kCommandMode},
        ProbeCase{LoaderState::kCommandMode, "P", "#\r", LoaderState::kCommandMode},
        ProbeCase{LoaderState::kNotRunning, "\rP\r", "", LoaderState::kNotRunning}));

struct FrameCase {
  std::string sent;
  std::string answer;
};

class SimLoaderFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SimLoaderFrames, AreCheckedBeforeTheyAreAnswered) {
  const FrameCase& c = GetParam();
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  loader.OnHostBytes(c.sent, sink);
  EXPECT_EQ(sink.written, c.answer);
  ASSERT_EQ(loader.Events().size(), 1u);
  EXPECT_FALSE(loader.Events()[0].probe);
  // The event text leaves out the closing "\r". Its reply is kAcknowledged exactly when the answer
  // starts with "+".
  EXPECT_EQ(loader.Events()[0].text + "\r", c.sent);
  EXPECT_EQ(loader.Events()[0].reply,
            c.answer[0] == '+' ? LoaderReply::kAcknowledged : LoaderReply::kRefused);
}

// The checksum is the byte sum of the letter, the argument and the ".". For "@08000": 0x40 + 0x30
// + 0x38 + 3×0x30 + 0x2E = 0x166, so ".0166" is accepted and 0165 or 0167 is refused. "g.0095" is
// 0x67 + 0x2E. Addresses need four or five upper-case hex digits, "W" needs whole four-digit
// words, and "V" needs all sixteen.
INSTANTIATE_TEST_SUITE_P(
    Frames, SimLoaderFrames,
    ::testing::Values(FrameCase{"g.0095\r", "+100+\r"}, FrameCase{"@08000.0166\r", "+\r"},
                      FrameCase{"X01800.017F\r", "+\r"}, FrameCase{Frame('@', "8000"), "+\r"},
                      FrameCase{"@08000.0167\r", "-\r"},       // wrong checksum
                      FrameCase{"@08000.0165\r", "-\r"},       // wrong checksum
                      FrameCase{"@08000.0166x\r", "-\r"},      // junk after the checksum
                      FrameCase{"@08000\r", "-\r"},            // no checksum
                      FrameCase{Frame('Z', "1234"), "-\r"},    // unknown letter
                      FrameCase{Frame('@', "080000"), "-\r"},  // six digits
                      FrameCase{Frame('@', "800"), "-\r"},     // three digits
                      FrameCase{Frame('@', "0800a"), "-\r"},   // lower case
                      FrameCase{Frame('X', "0FA00"), "-\r"},   // the loader's own area
                      FrameCase{Frame('X', "04000"), "-\r"},   // not flash
                      FrameCase{Frame('W', ""), "-\r"},        // no data
                      FrameCase{Frame('W', "811"), "-\r"},     // not whole words
                      FrameCase{Frame('g', "1"), "-\r"},       // "g" takes nothing
                      FrameCase{Frame('V', Vectors16(0x8000).substr(4)), "-\r"}));

TEST(SimLoader, WritesImageWordsLowByteFirstAndMovesItsPointerOn) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  // Each four-digit word is stored low byte first, so "8112" becomes 0x12, 0x81. The pointer moves
  // on by the 6 bytes written.
  loader.OnHostBytes(Frame('@', "08000") + Frame('W', "8112ABCD") + Frame('W', "0102"), sink);
  EXPECT_EQ(sink.written, "+\r+\r+\r");
  EXPECT_EQ(loader.Flash().Read(0x8000, 6),
            (std::vector<uint8_t>{0x12, 0x81, 0xCD, 0xAB, 0x02, 0x01}));
  EXPECT_EQ(loader.WritePointer(), 0x8006u);
}

TEST(SimLoader, RefusesToProgramOverDataThatWasNotErased) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  loader.OnHostBytes(Frame('@', "08000") + Frame('W', "00F0"), sink);
  ASSERT_EQ(sink.Take(), "+\r+\r");
  // Writing the same block again (a lost acknowledgement) is harmless...
  loader.OnHostBytes(Frame('@', "08000") + Frame('W', "00F0"), sink);
  EXPECT_EQ(sink.Take(), "+\r+\r");
  // ...but a block that needs a bit back is refused and the pointer stays.
  loader.OnHostBytes(Frame('@', "08000") + Frame('W', "0FF0"), sink);
  EXPECT_EQ(sink.Take(), "+\r-\r");
  EXPECT_EQ(loader.WritePointer(), 0x8000u);
  EXPECT_EQ(loader.Flash().ReadWord(0x8000), 0x00F0);
  // After erasing its segment it goes in.
  loader.OnHostBytes(Frame('X', "08000") + Frame('@', "08000") + Frame('W', "0FF0"), sink);
  EXPECT_EQ(sink.Take(), "+\r+\r+\r");
  EXPECT_EQ(loader.Flash().ReadWord(0x8000), 0x0FF0);
}

TEST(SimLoader, TakesTheImagesTopSectionButVectorsOnlyThroughV) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  // 64 hex digits are 32 bytes, filling 0xFFC0–0xFFDF. The next "W" would land on the vectors at
  // 0xFFE0 and is refused. Four bytes from 0xF9FE cross into 0xFA00.
  loader.OnHostBytes(Frame('@', "0FFC0") + Frame('W', std::string(64, 'A')), sink);
  EXPECT_EQ(sink.Take(), "+\r+\r");
  EXPECT_EQ(loader.WritePointer(), 0xFFE0u);
  loader.OnHostBytes(Frame('W', "1234"), sink);
  EXPECT_EQ(sink.Take(), "-\r");
  loader.OnHostBytes(Frame('@', "0F9FE") + Frame('W', "12345678"), sink);
  EXPECT_EQ(sink.Take(), "+\r-\r");
}

TEST(SimLoader, VectorsAreStoredAndTheSensorRestarts) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  int restarts = 0;
  LoaderState stateAtRestart = LoaderState::kCommandMode;
  // The callback also records the state, which shows the loader has already stopped by the time
  // the restart is reported.
  loader.onRestart = [&] {
    ++restarts;
    stateAtRestart = loader.State();
  };
  CaptureSink sink;
  // What follows "V" in the same burst reaches a sensor that no longer runs the loader.
  loader.OnHostBytes(Frame('V', Vectors16(0x8100)) + "\r" + Frame('g', ""), sink);
  EXPECT_EQ(sink.written, "+\r");
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(stateAtRestart, LoaderState::kNotRunning);
  const std::array<uint16_t, 16> vectors = loader.Flash().Vectors();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vectors[i], 0x8100 + i);
  EXPECT_EQ(loader.Flash().Read(0xFFE0), 0x00);
  // Vector 0 = 0x8100 is stored at 0xFFE0 low byte first: 0x00 then 0x81.
  EXPECT_EQ(loader.Flash().Read(0xFFE1), 0x81);
  EXPECT_EQ(loader.Events().size(), 1u);
}

TEST(SimLoader, ParsesAStreamInAnyChunks) {
  SimLoader loader = Loader(LoaderState::kWaitingForConnection);
  CaptureSink sink;
  const std::string traffic = "\rP" + Frame('X', "01800") + "\r" + Frame('@', "01800");
  // Feeding one byte at a time must give the same answers and events as a single chunk.
  for (char c : traffic) loader.OnHostBytes(std::string_view(&c, 1), sink);
  EXPECT_EQ(sink.written, "$\r#\r+\r?\r+\r");
  EXPECT_EQ(loader.Received(), traffic);
  const std::vector<LoaderEvent>& events = loader.Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_TRUE(events[0].probe);
  EXPECT_EQ(events[1].letter, 'P');
  EXPECT_EQ(events[2].letter, 'X');
  EXPECT_EQ(events[2].argument, "01800");
  EXPECT_EQ(events[2].reply, LoaderReply::kAcknowledged);
  EXPECT_TRUE(events[3].probe);
  EXPECT_EQ(loader.Frames('@').size(), 1u);
  // Frames counts only the "X" and "@" frames, not the probes or "P".
  EXPECT_EQ(loader.Frames().size(), 2u);
}

TEST(SimLoaderFaults, RefusesTheNextCommandsOfOneLetter) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  // Only the next two "W" frames are refused, so the "@" frames and the third "W" go through. The
  // refused blocks write nothing, which leaves the pointer at 0x8002.
  loader.RefuseNext(2, 'W');
  loader.OnHostBytes(Frame('@', "08000") + Frame('W', "1111") + Frame('@', "08000") +
                         Frame('W', "1111") + Frame('W', "1111"),
                     sink);
  EXPECT_EQ(sink.written, "+\r-\r+\r-\r+\r");
  // Refused blocks were not written: the one accepted block is at 0x8000.
  EXPECT_EQ(loader.Flash().ReadWord(0x8000), 0x1111);
  EXPECT_EQ(loader.WritePointer(), 0x8002u);
}

TEST(SimLoaderFaults, RefusesEveryCommandForEver) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  // A count of -1 refuses every frame, yet the "\r" probe still gets its "?\r".
  loader.RefuseNext(-1);
  loader.OnHostBytes(Frame('@', "08000") + Frame('X', "08000") + "\r", sink);
  EXPECT_EQ(sink.written, "-\r-\r?\r");
}

TEST(SimLoaderFaults, RefusesTheConnectProbe) {
  SimLoader loader = Loader(LoaderState::kWaitingForConnection);
  CaptureSink sink;
  // Each refused "P" answers "-\r" and leaves the loader waiting, so only the third one connects.
  loader.RefuseNext(2, 'P');
  loader.OnHostBytes("PPP", sink);
  EXPECT_EQ(sink.written, "-\r-\r#\r");
  EXPECT_EQ(loader.State(), LoaderState::kCommandMode);
}

TEST(SimLoaderFaults, FallsSilentAfterSomeCommands) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  // The count covers probes as well: the "X" frame and the return are answered, and everything
  // after them gets no answer and is recorded as kUnanswered until Wake.
  loader.GoSilent(2);
  loader.OnHostBytes(Frame('X', "08000") + "\r" + Frame('X', "08200") + "\r", sink);
  EXPECT_EQ(sink.written, "+\r?\r");
  EXPECT_EQ(loader.Events().back().reply, LoaderReply::kUnanswered);
  loader.Wake();
  loader.OnHostBytes("\r", sink);
  EXPECT_EQ(sink.written, "+\r?\r?\r");
}

TEST(SimLoaderFaults, DropsOrGarblesOneAnswerAndPausesWhenSlow) {
  SimLoader loader = Loader(LoaderState::kCommandMode);
  CaptureSink sink;
  // Only the "@" frame's "+\r" is lost, and the pointer it set is still used by the following "W".
  loader.DropNextAnswer();
  loader.OnHostBytes(Frame('@', "08000") + Frame('W', "1234"), sink);
  EXPECT_EQ(sink.Take(), "+\r");
  // The unanswered "@" was executed all the same.
  EXPECT_EQ(loader.Flash().ReadWord(0x8000), 0x1234);
  EXPECT_EQ(loader.WritePointer(), 0x8002u);

  // Byte 1 of the next answer is replaced with 'x', so "+\r" comes out as "+x". The answer after
  // it is untouched.
  loader.GarbleNextAnswer(1, 'x');
  loader.OnHostBytes(Frame('W', "1234") + Frame('W', "5678"), sink);
  EXPECT_EQ(sink.Take(), "+x+\r");

  // The delay reaches the sink as one Pause of that length ahead of the answer.
  loader.SetAnswerDelay(50);
  loader.OnHostBytes("\r", sink);
  EXPECT_EQ(sink.Take(), "?\r");
  EXPECT_EQ(sink.pauses, std::vector<uint32_t>{50});
}

}  // namespace
}  // namespace kivo::sim
