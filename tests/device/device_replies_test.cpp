/*
 * Checks the reply parsers ParseVersionReply, ParseShowReply and ParseBatteryReply on raw reply
 * strings, with no device involved. Each table row pairs a reply with the fields expected from it.
 * The reply is streamed into every failure message, so a failing row can be told apart.
 */
#include "device/device_replies.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo {
namespace {

struct VersionReplyCase {
  const char* reply;
  VersionLine line;
  const char* versionText;
  const char* word;
  int32_t version;
};

TEST(DeviceReplies, VersionLines) {
  // Leading carriage returns are skipped, and a reply without the closing '>' is incomplete and
  // yields nothing. The version is the major number times 100 plus the minor in hundredths, so
  // "2.1" and "2.10" both give 210 and "999.99" gives 99999, while "1000.00" is refused. The
  // stored text is cut to 20 characters, as the 21-digit row shows.
  const VersionReplyCase cases[] = {
      {"\rQK 2.10\r>", VersionLine::kIdentified, "QK 2.10", "QK", 210},
      {"\r\r\rqk 2.1\r>", VersionLine::kIdentified, "qk 2.1", "QK", 210},
      {"\rTUVAR 1.18 beta\r>", VersionLine::kIdentified, "TUVAR 1.18 beta", "TUVAR", 118},
      {"\rQK 999.99\r>", VersionLine::kIdentified, "QK 999.99", "QK", 99999},
      {"\rQK 2.10", VersionLine::kIncomplete, "", "", 0},
      {"\rQK .5\r>", VersionLine::kUnreadable, "QK .5", "", 0},
      {"\rQK 2.x\r>", VersionLine::kUnreadable, "QK 2.x", "", 0},
      // Numbers beyond any version are refused rather than wrapped: 42949676.0 once
      // came out as version 304.
      {"\rQK 99999999.1\r>", VersionLine::kUnreadable, "QK 99999999.1", "", 0},
      {"\rQK 42949676.0\r>", VersionLine::kUnreadable, "QK 42949676.0", "", 0},
      {"\rQK 1000.00\r>", VersionLine::kUnreadable, "QK 1000.00", "", 0},
      {"\rQK -1.00\r>", VersionLine::kUnreadable, "QK -1.00", "", 0},
      {"\rQK 123456789012345678901\r>", VersionLine::kUnreadable, "QK 12345678901234567", "", 0},
      {"\r   \r>", VersionLine::kUnreadable, "   ", "", 0},
  };
  for (const VersionReplyCase& c : cases) {
    VersionReply parsed;
    EXPECT_EQ(ParseVersionReply(c.reply, &parsed), c.line) << c.reply;
    EXPECT_STREQ(parsed.versionText, c.versionText) << c.reply;
    // The word is checked only on identified lines; the other rows expect just the text and a zero
    // version.
    if (c.line == VersionLine::kIdentified) {
      EXPECT_STREQ(parsed.word, c.word) << c.reply;
    }
    EXPECT_EQ(parsed.firmwareVersion, c.version) << c.reply;
  }
}

struct ShowCase {
  const char* reply;
  int errors;
  int32_t version;
  bool tooOld;
  int32_t radioMode;
  int32_t wake;
  uint32_t resets;
};

TEST(DeviceReplies, ShowPages) {
  // The rows fix one error bit per field: ID 1, Version 2, Radio 4, Wake 8, Resets 16. The 1.05
  // page is too old and its later Radio field stays unread at 0, while a bad version still lets
  // Radio be read. Radio and Wake take the whole int32 range and Resets the whole uint32 range.
  // One past either end, or a negative reset count, is an error.
  const ShowCase cases[] = {
      {"\rID: TUV1\rVersion: 1.12\rRadio: 2\rWake: 60\rResets: 3\r>", 0, 112, false, 2, 60, 3},
      {"\rID: TUV1\rVersion: 1.05\rRadio: 2\r>", 0, 105, true, 0, 0, 0},
      {"\rID: TUV1\rVersion: abc\rWake: 5\rResets: x\r>", 2 + 16, 0, false, 0, 5, 0},
      {"\rVersion: 99999999.1\rRadio: 1\r>", 2, 0, false, 1, 0, 0},
      {"\rRadio: 99999999999\rWake: -99999999999\rResets: 4294967296\r>", 4 + 8 + 16, 0, false, 0,
       0, 0},
      {"\rRadio: -2147483648\rWake: 2147483647\rResets: 4294967295\r>", 0, 0, false, INT32_MIN,
       INT32_MAX, UINT32_MAX},
      {"\rResets: -1\r>", 16, 0, false, 0, 0, 0},
      {"\rResets: 2\rID:", 1, 0, false, 0, 0, 2},  // the label at the very end
      {"\r\r>", 0, 0, false, 0, 0, 0},
  };
  for (const ShowCase& c : cases) {
    ShowReply page;
    ParseShowReply(c.reply, &page);
    EXPECT_EQ(page.errors, c.errors) << c.reply;
    EXPECT_EQ(page.firmwareVersion, c.version) << c.reply;
    EXPECT_EQ(page.tooOld, c.tooOld) << c.reply;
    EXPECT_EQ(page.radioMode, c.radioMode) << c.reply;
    EXPECT_EQ(page.wakeInterval, c.wake) << c.reply;
    EXPECT_EQ(page.resets, c.resets) << c.reply;
  }
}

// A trailing '%' and a leading minus are accepted, but text or a lone '+' is not. 2147483648, one
// past INT32_MAX, is refused, and on every refusal percent is expected to remain 0.
TEST(DeviceReplies, BatteryCharges) {
  struct Case {
    const char* reply;
    bool read;
    int32_t percent;
  } cases[] = {
      {"\r87\r>", true, 87},         {"87%", true, 87},
      {"\r-3\r>", true, -3},         {"\rok\r>", false, 0},
      {"\r\r>", false, 0},           {"\r+\r>", false, 0},
      {"\r2147483648\r>", false, 0}, {"\r99999999999999999999999\r>", false, 0},
  };
  for (const Case& c : cases) {
    int32_t percent = 0;
    EXPECT_EQ(ParseBatteryReply(c.reply, &percent), c.read) << c.reply;
    EXPECT_EQ(percent, c.percent) << c.reply;
  }
}

}  // namespace
}  // namespace kivo
