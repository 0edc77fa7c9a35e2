/*
 * Tests the window-text helpers: which beep each report kind gets, the out-of-memory message for a
 * file that could not be opened, and how names are joined into a sentence.
 */
#include "app/window_texts.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(WindowTextsTest, EachReportKindHasItsBeep) {
  const struct {
    int kind;
    uint32_t sound;
  } cases[] = {{0, 0x30}, {1, 0x10}, {2, 0x40}, {3, 0x20}, {4, 0x30}, {7, 0x30}, {-1, 0x30}};
  // Kinds 4, 7 and -1 get 0x30, the same sound as kind 0.
  for (const auto& c : cases) EXPECT_EQ(ReportBeepSound(c.kind), c.sound) << c.kind;
}

TEST(WindowTextsTest, OutOfMemoryOpeningAFileAsksForARestart) {
  EXPECT_EQ(OpenFileErrorMessage(-60, "big.txt", "X Firmware Updater"),
            "The X Firmware Updater ran out of memory opening \"big.txt\".\n"
            "Please restart this application and try again.");
}

TEST(WindowTextsTest, NamesAreListedAsASentenceListsThem) {
  EXPECT_EQ(JoinedNames({}), "");
  EXPECT_EQ(JoinedNames({"address"}), "address");
  EXPECT_EQ(JoinedNames({"address", "serial number"}), "address and serial number");
  // Commas separate the names, except the last pair, which is joined by "and".
  EXPECT_EQ(JoinedNames({"a", "b", "c"}), "a, b and c");
}

}  // namespace
}  // namespace kivo
