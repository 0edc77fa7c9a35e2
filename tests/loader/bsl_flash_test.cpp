/*
 * Tests erasing, uploading and vector sending against a simulated loader that records every frame
 * with its reply and holds a simulated flash. Most tests read the recorded frames through Texts,
 * which drops the checksums, and compare them with the frames the host must send; progress hook
 * calls are kept as HookCall values so their order and numbers can be compared as well. The full
 * update uses the host's built-in image of 85440 characters, the other tests a SmallImage of 1252
 * characters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "loader/image_text.h"
#include "sim/scripted_peer.h"
#include "sim/sim_loader.h"
#include "tests/loader/frame_peer.h"
#include "tests/loader/host_on_line.h"
#include "tests/loader/test_image.h"
#include "transport/timing.h"

namespace kivo::test {
namespace {

using sim::LoaderEvent;
using sim::LoaderReply;
using sim::SimFlash;

std::vector<std::string> Texts(const std::vector<LoaderEvent>& events) {
  std::vector<std::string> texts;
  // Cuts each frame at its first '.', so "X08000.xxxx" compares as "X08000"; a probe without a '.'
  // stays whole.
  for (const LoaderEvent& e : events) texts.push_back(e.text.substr(0, e.text.find('.')));
  return texts;
}

// True when the loader's flash holds what programming `text` and `vectors` into
// erased flash gives, and the loader's code is untouched.
::testing::AssertionResult FlashHoldsImage(const SimFlash& flash, const std::string& text,
                                           const std::array<uint32_t, 16>& vectors) {
  // The expected bytes come from decoding the image text itself, so a text that does not decode
  // fails at once.
  const std::optional<std::vector<uint8_t>> expected = FlashFromImage(text, vectors);
  if (!expected) return ::testing::AssertionFailure() << "image text does not decode";
  auto check = [&](uint32_t from, uint32_t to) -> ::testing::AssertionResult {
    for (uint32_t a = from; a < to; ++a) {
      if (flash.Read(a) != (*expected)[a]) {
        return ::testing::AssertionFailure()
               << std::hex << "at 0x" << a << " flash 0x" << int(flash.Read(a)) << " image 0x"
               << int((*expected)[a]);
      }
    }
    return ::testing::AssertionSuccess();
  };
  // Only the programmed ranges are compared: information memory, main flash below 0xFA00, the
  // vectors from 0xFFC0, and upper flash up to 0x88000; the loader's own range is checked apart
  // from these to be unchanged.
  for (auto [from, to] : {std::pair{0x1800u, 0x1A00u}, std::pair{0x8000u, 0xFA00u},
                          std::pair{0xFFC0u, 0x10000u}, std::pair{0x10000u, 0x88000u}}) {
    ::testing::AssertionResult r = check(from, to);
    if (!r) return r;
  }
  for (uint32_t a = SimFlash::kLoaderStart; a < SimFlash::kTableStart; ++a) {
    if (flash.Read(a) != SimFlash::LoaderCodeByte(a)) {
      return ::testing::AssertionFailure() << std::hex << "loader code changed at 0x" << a;
    }
  }
  return ::testing::AssertionSuccess();
}

struct HookCall {
  uint32_t total;
  uint32_t done;
  int phase;
  char operation;
  bool operator==(const HookCall&) const = default;
};

// Lets googletest print a mismatched HookCall as its four fields.
void PrintTo(const HookCall& c, std::ostream* os) {
  *os << "(" << c.total << ", " << c.done << ", " << c.phase << ", '" << c.operation << "')";
}

TEST(BSLUpdate, ErasesUploadsAndSendsVectorsOfTheEmbeddedImage) {
  sim::SimLoader loader;
  int restarts = 0;
  loader.onRestart = [&] { ++restarts; };
  // Old firmware everywhere: only a complete erase lets the new image in.
  loader.Flash().Load(0x1800, std::vector<uint8_t>(0x200, 0x00));
  loader.Flash().Load(0x8000, std::vector<uint8_t>(0xFA00 - 0x8000, 0x00));
  loader.Flash().Load(0x10000, std::vector<uint8_t>(0x78000, 0x00));
  HostOnLine line(loader);
  line.HandOff(10, true);
  KivoBSLHost& host = *line.host;
  ASSERT_EQ(host.status, 0);
  ASSERT_EQ(host.imageLength, 85440u);
  std::vector<HookCall> calls;
  host.SetProgressHook([&](uint32_t total, uint32_t done, int phase, char operation) {
    calls.push_back({total, done, phase, operation});
    return true;
  });

  const uint32_t start = MsClock();
  // Four 128-byte segments go out, X01800 to X01980; the log names 1A00, the address just after
  // the last one.
  EXPECT_GT(host.BSLEraseINFO(0x1800, 4, 128, true), 0);
  EXPECT_GT(host.BSLEraseFlash(0x8000, 0x88000, true), 0);
  const uint32_t erased = MsClock();
  EXPECT_GT(host.BSLSendFirmware(true), 0);
  const uint32_t uploaded = MsClock();
  EXPECT_GT(host.BSLSendVectors(), 0);
  std::printf("erase %u ms, upload %u ms, vectors %u ms\n", erased - start, uploaded - erased,
              MsClock() - uploaded);

  EXPECT_TRUE(line.Logged("KivoBSL: BSLEraseINFO successful: 4 segments @ 1A00 ("));
  EXPECT_TRUE(line.Logged("KivoBSL: BSLEraseFlash successful: segment 8000 to 88000 ("));
  EXPECT_TRUE(line.Logged("KivoBSL: BSLSendFirmware successful ("));
  EXPECT_TRUE(line.Logged("KivoBSL: BSLSendVectors successful"));

  auto hold = line.Server().Lock();
  const std::vector<LoaderEvent> frames = loader.Frames();
  std::vector<std::string> expected = {"X01800", "X01880", "X01900", "X01980"};
  char text[16];
  // 512-byte segments from 0x8000 to 0x88000 that skip 0xFA00 to 0x10000: 61 below the gap and 960
  // above it.
  for (uint32_t a = 0x8000; a < 0x88000; a += 512) {
    if (a >= 0xFA00 && a < 0x10000) continue;
    std::snprintf(text, sizeof text, "X%05X", a);
    expected.push_back(text);
  }
  ASSERT_EQ(expected.size(), 4u + 61u + 960u);
  // Sections with the characters of their blocks.
  const std::vector<std::pair<std::string, std::vector<size_t>>> sections = {
      {"@08000", std::vector<size_t>(110, 512)},
      {"@10000",
       [] {
         std::vector<size_t> b(52, 512);
         b.push_back(360);
         return b;
       }()},
      {"@0F600", std::vector<size_t>(4, 512)},
      {"@0FFC0", {64}}};
  for (const auto& [address, blocks] : sections) {
    expected.push_back(address);
    for (size_t chars : blocks) expected.push_back("W#" + std::to_string(chars));
  }
  // The vector frame is "V" followed by sixteen four-digit hex words.
  char vectors[80] = "V";
  for (int i = 0; i < 16; ++i) {
    std::snprintf(vectors + 1 + 4 * i, 5, "%04X", static_cast<unsigned>(host.vectors[i]));
  }
  expected.push_back(vectors);

  std::vector<std::string> seen;
  for (const LoaderEvent& e : frames) {
    ASSERT_EQ(e.reply, LoaderReply::kAcknowledged) << e.text;
    // W frames are compared only by the length of their argument.
    seen.push_back(e.letter == 'W' ? "W#" + std::to_string(e.argument.size())
                                   : e.text.substr(0, e.text.find('.')));
  }
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(FlashHoldsImage(loader.Flash(), host.imageText, host.vectors));
  // Sending the vectors ends with one restart and a loader that is no longer running.
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(loader.State(), sim::LoaderState::kNotRunning);

  // Erase: every tenth segment, from the first on, then the end.
  std::vector<HookCall> erase, upload;
  // The erase total is 1024, every 512-byte segment from 0x8000 to 0x88000 counting the skipped
  // gap; calls come at 0, 10, ..., 1020 (103 of them) and then the final phase-2 call.
  for (const HookCall& c : calls) (c.operation == 'X' ? erase : upload).push_back(c);
  ASSERT_EQ(erase.size(), 103u + 1u);
  EXPECT_EQ(erase.front(), (HookCall{1024, 0, 1, 'X'}));
  EXPECT_EQ(erase.back(), (HookCall{1024, 1024, 2, 'X'}));
  // Upload: every 512 characters of image text, then the end.
  ASSERT_EQ(upload.size(), 85440u / 512u + 1u + 1u);
  for (size_t i = 0; i + 1 < upload.size(); ++i) {
    EXPECT_EQ(upload[i], (HookCall{85440, static_cast<uint32_t>(512 * i), 1, 'W'}));
  }
  EXPECT_EQ(upload.back(), (HookCall{85440, 85440, 2, 'W'}));
}

TEST(BSLSendFirmware, GivesUpAfterTheLoaderRefusedEveryBlock) {
  SmallImage small;
  sim::SimLoader loader;
  // -1 refuses every W: with ten tries the first block goes out ten times, each refusal followed
  // by its address again, and the whole run takes at least 175 ms per try.
  loader.RefuseNext(-1, 'W');
  HostOnLine line(loader, &small.image);
  line.HandOff(10);
  const uint32_t start = MsClock();
  EXPECT_EQ(line.host->BSLSendFirmware(true), -1);
  EXPECT_GE(MsClock() - start, 10u * 175u);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLSendFirmware failed with error -1 ("));
  auto hold = line.Server().Lock();
  std::vector<std::string> expected = {"@08000"};
  for (int i = 0; i < 10; ++i) {
    // The block is the image text after its six-character address "@08000".
    expected.push_back("W" + small.text.substr(6, 512));
    expected.push_back("@08000");
  }
  EXPECT_EQ(Texts(loader.Frames()), expected);
}

TEST(BSLSendFirmware, ResendsTheRefusedBlockFromItsAddress) {
  SmallImage small;
  sim::SimLoader loader;
  // Three refusals appear as three "@W" pairs before the fourth W is taken; the section's last two
  // blocks follow, then the second section's address and block.
  loader.RefuseNext(3, 'W');
  HostOnLine line(loader, &small.image);
  line.HandOff(10);
  EXPECT_GT(line.host->BSLSendFirmware(true), 0);
  auto hold = line.Server().Lock();
  std::string letters;
  for (const LoaderEvent& e : loader.Frames()) letters += e.letter;
  EXPECT_EQ(letters, "@W@W@W@WWW@W");
  // The flash then holds the 600 decoded bytes at 0x8000 and the 20 at 0x10000.
  EXPECT_EQ(loader.Flash().Read(0x8000, 600), DecodeImageText(small.text).value()[0].bytes);
  EXPECT_EQ(loader.Flash().Read(0x10000, 20), DecodeImageText(small.text).value()[1].bytes);
}

TEST(BSLSendFirmware, SendsOnlyFourAddressDigitsIn16BitMode) {
  SmallImage small;
  sim::ScriptedPeer peer(AnswerEveryLine("+\r"));
  HostOnLine line(peer, &small.image);
  line.HandOff(10);
  EXPECT_GT(line.host->BSLSendFirmware(false), 0);
  auto hold = line.Server().Lock();
  const std::string& wire = peer.Received();
  // With false only four address digits go out: 0x8000 as "8000" and 0x10000 as "0000", so no
  // address starts with "1".
  EXPECT_EQ(wire.find("@8000."), 0u);
  EXPECT_NE(wire.find("\r@0000."), std::string::npos);
  EXPECT_EQ(wire.find("@1"), std::string::npos);
}

TEST(BSLEraseFlash, StopsWhenTheLoaderFallsSilent) {
  sim::SimLoader loader;
  // After two answered frames the loader stops answering; with one try the third segment, X08400,
  // stays unanswered and erase stops with -21.
  loader.GoSilent(2);
  HostOnLine line(loader);
  line.HandOff(1);
  EXPECT_EQ(line.host->BSLEraseFlash(0x8000, 0x88000, true), -21);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLEraseFlash failed with error -21 ("));
  auto hold = line.Server().Lock();
  EXPECT_EQ(Texts(loader.Frames()), (std::vector<std::string>{"X08000", "X08200", "X08400"}));
  EXPECT_EQ(loader.Frames().back().reply, LoaderReply::kUnanswered);
}

TEST(BSLEraseFlash, SkipsTheLoadersAreaAndRefusesToStartInIt) {
  sim::SimLoader loader;
  HostOnLine line(loader);
  line.HandOff(10);
  // A start at 0xFA00 is refused with -11 before anything is logged or sent, and zero information
  // segments gives 0. From 0xF800 the erase jumps the gap to 0x10000 and 0x10200 and stops before
  // 0x10400.
  EXPECT_EQ(line.host->BSLEraseFlash(0xFA00, 0x88000, true), -11);
  EXPECT_FALSE(line.Logged("BSLEraseFlash"));
  EXPECT_EQ(line.host->BSLEraseINFO(0x1800, 0, 128, true), 0);
  EXPECT_GT(line.host->BSLEraseFlash(0xF800, 0x10400, true), 0);
  auto hold = line.Server().Lock();
  EXPECT_EQ(Texts(loader.Frames()), (std::vector<std::string>{"X0F800", "X10000", "X10200"}));
}

// Where the hook says stop, and what went out before it did.
struct CancelCase {
  char operation;
  int stopAtCall;  // 1 = the first call
  std::vector<HookCall> calls;
  std::vector<std::string> frames;
};

class BSLCancel : public ::testing::TestWithParam<CancelCase> {};

TEST_P(BSLCancel, EndsWithMinus40AndAFinalHookCall) {
  const CancelCase& c = GetParam();
  SmallImage small;
  sim::SimLoader loader;
  HostOnLine line(loader, &small.image);
  line.HandOff(10, true);
  std::vector<HookCall> calls;
  line.host->SetProgressHook([&](uint32_t total, uint32_t done, int phase, char operation) {
    calls.push_back({total, done, phase, operation});
    // The hook says stop on call stopAtCall; the host still makes its final phase-2 call with done
    // equal to total.
    return static_cast<int>(calls.size()) != c.stopAtCall;
  });
  const int result = c.operation == 'X' ? line.host->BSLEraseFlash(0x8000, 0x88000, true)
                                        : line.host->BSLSendFirmware(true);
  EXPECT_EQ(result, -40);
  EXPECT_EQ(calls, c.calls);
  auto hold = line.Server().Lock();
  EXPECT_EQ(Texts(loader.Frames()), c.frames);
}

// Stopping at the erase hook's second call comes after ten segments, when done is 10. In the
// upload the 6 address characters count, so the first block ends at 518 of 1252 and the hook at
// 512 stops it before it is sent.
INSTANTIATE_TEST_SUITE_P(
    Hooks, BSLCancel,
    ::testing::Values(CancelCase{'X', 1, {{1024, 0, 1, 'X'}, {1024, 1024, 2, 'X'}}, {}},
                      CancelCase{'X',
                                 2,
                                 {{1024, 0, 1, 'X'}, {1024, 10, 1, 'X'}, {1024, 1024, 2, 'X'}},
                                 {"X08000", "X08200", "X08400", "X08600", "X08800", "X08A00",
                                  "X08C00", "X08E00", "X09000", "X09200"}},
                      // at 512 characters the first block is not complete yet
                      CancelCase{'W',
                                 2,
                                 {{1252, 0, 1, 'W'}, {1252, 512, 1, 'W'}, {1252, 1252, 2, 'W'}},
                                 {"@08000"}}));

// A stop asked through the cancel check is taken before the next frame, whether
// or not the progress hook is due, and the hook's calls stay what they were.
TEST(BSLCancelCheck, StopsBeforeTheNextFrameWithMinus40) {
  const SmallImage small;
  std::string vectorFrame = "V";
  // The expected vector frame is built from CountingVectors, four hex digits for each value.
  for (uint32_t v : CountingVectors()) {
    char word[8];
    std::snprintf(word, sizeof word, "%04X", static_cast<unsigned>(v));
    vectorFrame += word;
  }
  // The small image's first section: the address "@08000", then blocks of 512, 512 and 176
  // characters.
  const std::string block1 = "W" + small.text.substr(6, 512);
  const std::string block2 = "W" + small.text.substr(518, 512);
  const std::string block3 = "W" + small.text.substr(1030, 176);
  const std::vector<HookCall> eraseCalls = {{1024, 0, 1, 'X'}, {1024, 1024, 2, 'X'}};
  const std::vector<HookCall> uploadCalls = {{1252, 0, 1, 'W'}, {1252, 1252, 2, 'W'}};
  // The hook is due at 512 characters, just before the first block is complete.
  const std::vector<HookCall> firstBlockCalls = {
      {1252, 0, 1, 'W'}, {1252, 512, 1, 'W'}, {1252, 1252, 2, 'W'}};

  using Run = std::function<int(KivoBSLHost&)>;
  const Run eraseFlash = [](KivoBSLHost& h) { return h.BSLEraseFlash(0x8000, 0x88000, true); };
  const Run upload = [](KivoBSLHost& h) { return h.BSLSendFirmware(true); };
  const Run sendVectors = [](KivoBSLHost& h) { return h.BSLSendVectors(); };
  const Run attach = [](KivoBSLHost& h) { return h.BSLAttach(); };
  const auto refuseOnce = [](char letter) {
    return [letter](sim::SimLoader& loader) { loader.RefuseNext(1, letter); };
  };
  struct Case {
    const char* what;
    Run run;
    std::function<void(sim::SimLoader&)> fault;  // may be empty
    int stopAtCheck;                             // the check says stop from this call on
    std::vector<std::string> sent;               // frames and probes, without checksums
    std::string failureLine;                     // the only failure line logged
    std::vector<HookCall> calls;
  };
  const std::vector<Case> cases = {
      {"erase, before the first segment",
       eraseFlash,
       {},
       1,
       {},
       "BSLEraseFlash failed with error -40 (",
       eraseCalls},
      {"erase, where the hook is not due",
       eraseFlash,
       {},
       4,
       {"X08000", "X08200", "X08400"},
       "BSLEraseFlash failed with error -40 (",
       eraseCalls},
      {"erase, between retries",
       eraseFlash,
       refuseOnce('X'),
       2,
       {"X08000"},
       "BSLEraseFlash failed with error -40 (",
       eraseCalls},
      {"information memory",
       [](KivoBSLHost& h) { return h.BSLEraseINFO(0x1800, 4, 128, true); },
       {},
       3,
       {"X01800", "X01880"},
       "BSLEraseINFO failed with error -40 (",
       {}},
      {"upload, before the first address",
       upload,
       {},
       1,
       {},
       "BSLSendFirmware failed with error -40 (",
       uploadCalls},
      {"upload, before the first block",
       upload,
       {},
       3,
       {"@08000"},
       "BSLSendFirmware failed with error -40 (",
       firstBlockCalls},
      {"upload, between retries of a block",
       upload,
       refuseOnce('W'),
       4,
       {"@08000", block1},
       "BSLSendFirmware failed with error -40 (",
       firstBlockCalls},
      {"upload, before the second section's address",
       upload,
       {},
       6,
       {"@08000", block1, block2, block3},
       "BSLSendFirmware failed with error -40 (",
       {{1252, 0, 1, 'W'}, {1252, 512, 1, 'W'}, {1252, 1024, 1, 'W'}, {1252, 1252, 2, 'W'}}},
      {"vectors, before the frame",
       sendVectors,
       {},
       1,
       {},
       "BSLSendVectors failed with error -40",
       {}},
      {"vectors, between retries",
       sendVectors,
       refuseOnce('V'),
       2,
       {vectorFrame},
       "BSLSendVectors failed with error -40",
       {}},
      {"address",
       [](KivoBSLHost& h) { return h.BSLSendAddress(0x8000, true); },
       {},
       1,
       {},
       "BSLSendAddress (08000) failed with error -40",
       {}},
      {"attach, before the first try", attach, {}, 1, {}, "BSLAttach failed with error -40", {}},
      {"attach, between tries",
       attach,
       [](sim::SimLoader& loader) {
         // Attach then sends "\r" and "P"; the refused P asks for a second try, which the check
         // stops.
         loader.SetState(sim::LoaderState::kWaitingForConnection);
         loader.RefuseNext(1, 'P');
       },
       2,
       {"\r", "P"},
       "BSLAttach failed with error -40",
       {}},
  };
  for (const Case& c : cases) {
    sim::SimLoader loader;
    if (c.fault) c.fault(loader);
    HostOnLine line(loader, &small.image);
    line.HandOff(10, true);
    std::vector<HookCall> calls;
    line.host->SetProgressHook([&](uint32_t total, uint32_t done, int phase, char operation) {
      calls.push_back({total, done, phase, operation});
      return true;
    });
    int checks = 0;
    // The check says stop on its stopAtCheck-th call and on every call after it.
    line.host->SetCancelCheck([&] { return ++checks >= c.stopAtCheck; });

    EXPECT_EQ(c.run(*line.host), -40) << c.what;
    EXPECT_EQ(calls, c.calls) << c.what;
    // Each run must log exactly one failure line, the expected one, and never the
    // missing-acknowledgement message.
    int failureLines = 0;
    for (const std::string& message : LogMessages(line.LogPath())) {
      if (message.find("failed with error") != std::string::npos) {
        ++failureLines;
        EXPECT_EQ(message.find("KivoBSL: " + c.failureLine), 0u) << c.what << ": " << message;
      }
      EXPECT_EQ(message.find("didn't hear ACK"), std::string::npos) << c.what;
    }
    EXPECT_EQ(failureLines, 1) << c.what;
    auto hold = line.Server().Lock();
    // Events holds attach's probes as well as the frames.
    EXPECT_EQ(Texts(loader.Events()), c.sent) << c.what;
  }
}

TEST(BSLSendVectors, AMissingAcknowledgementIsNoFailure) {
  sim::SimLoader loader;
  loader.RefuseNext(-1, 'V');
  HostOnLine line(loader);
  line.HandOff(1);                  // each unacknowledged try waits a full second for its "+"
  line.host->vectors[0] = 0x18112;  // only the low 16 bits go out
  // A V left without its "+" still gives 0 and logs both the missing acknowledgement and success.
  EXPECT_EQ(line.host->BSLSendVectors(), 0);
  EXPECT_TRUE(line.Logged("KivoBSL: BSLSendVectors with digital sensor didn't hear ACK"));
  EXPECT_TRUE(line.Logged("KivoBSL: BSLSendVectors successful"));
  auto hold = line.Server().Lock();
  const std::vector<LoaderEvent> frames = loader.Frames('V');
  // One try means exactly one V frame, whose 64 characters are sixteen four-digit words.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].argument.size(), 64u);
  EXPECT_EQ(frames[0].argument.substr(0, 4), "8112");
}

}  // namespace
}  // namespace kivo::test
