/*
 * Tests the file logger: the line format, level filtering, unopenable and missing files, the
 * default path, deleting the old file at start, and trimming to a tail. Each test writes inside
 * its own TempDir. Results are read back through test::ReadFile and test::LogMessages, which split
 * on CRLF and strip the time stamp.
 */
#include "transport/kivo_log.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace kivo {
namespace {

using test::ReadFile;
using test::TempDir;

TEST(KivoLogTest, WritesOneTimeStampedTaggedLineEndingInCrLf) {
  TempDir dir;
  KivoLog log(dir.File("app.errors.txt"), kLogSuccess);
  int n = log.Print(kLogSuccess, "KivoBSL", "BSLAttach successful (%d tries)", 1);
  std::string text = ReadFile(dir.File("app.errors.txt"));
  // The file was new, so the byte count that Print returns must equal the whole file.
  EXPECT_EQ(n, static_cast<int>(text.size()));
  std::regex line(
      R"(^[1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} - KivoBSL: BSLAttach successful \(1 tries\)\r\n$)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST(KivoLogTest, TimeStampHasUnpaddedHourAndPaddedMinutesAndSeconds) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_hour = 8;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_isdst = -1;
  // tm_mon counts from 0, so 11 is December. tm_isdst = -1 lets mktime choose daylight saving, so
  // the round trip through time_t gives back 8:05:09 in the local zone.
  EXPECT_EQ(KivoLog::TimeStamp(std::mktime(&t)), "7 Dec 2026 8:05:09");
}

TEST(KivoLogTest, FiltersByLevelBeforeTouchingTheFile) {
  TempDir dir;
  // A level of 5 is not valid and becomes 1 (errors only). A filtered message
  // must not even create the file.
  KivoLog log(dir.File("log.txt"), 5);
  EXPECT_EQ(log.Level(), 1u);
  // The filtered Print returns 0; the error Print that follows is the first write and creates the
  // file.
  EXPECT_EQ(log.Print(kLogSuccess, "T", "not written"), 0);
  EXPECT_FALSE(test::FileExists(dir.File("log.txt")));
  EXPECT_GT(log.Print(kLogError, "T", "written"), 0);

  // An invalid level is refused and leaves the level as it was.
  EXPECT_FALSE(log.SetLevel(5));
  EXPECT_EQ(log.Level(), 1u);
  EXPECT_TRUE(log.SetLevel(kLogSuccess));
  EXPECT_GT(log.Print(kLogSuccess, "T", "now written"), 0);
  EXPECT_EQ(log.Print(kLogVerbose, "T", "still filtered"), 0);
  // At kLogOff even errors are dropped. The final read shows only the two messages that passed,
  // each keeping its "T: " tag.
  EXPECT_TRUE(log.SetLevel(kLogOff));
  EXPECT_EQ(log.Print(kLogError, "T", "nothing at level 0"), 0);
  EXPECT_EQ(test::LogMessages(dir.File("log.txt")),
            (std::vector<std::string>{"T: written", "T: now written"}));
}

TEST(KivoLogTest, UnopenableFileLosesTheMessageQuietly) {
  TempDir dir;
  KivoLog log(dir.Path(), kLogTraffic);  // a folder cannot be appended to
  EXPECT_EQ(log.Print(kLogError, "T", "lost"), 0);
  // FileSize reports failure as a negative value; the missing-file case below shows that it is
  // minus the errno.
  EXPECT_LT(log.FileSize(), 0);
}

TEST(KivoLogTest, DefaultPathIsErrorTxtInTheCurrentFolder) {
  TempDir dir;
  const std::filesystem::path old = std::filesystem::current_path();
  // The working directory is shared by the whole process, so it is restored before the test ends
  // for the tests that follow.
  std::filesystem::current_path(dir.Path());
  KivoLog log;
  log.Print(kLogError, "T", "x");
  EXPECT_TRUE(test::FileExists(dir.File("error.txt")));
  std::filesystem::current_path(old);
}

TEST(KivoLogTest, StartEmptyDeletesTheOldFile) {
  TempDir dir;
  test::WriteFile(dir.File("log.txt"), "old content\r\n");
  // The third argument asks for an empty start, and the old file is gone as soon as construction
  // finishes, before any Print.
  KivoLog log(dir.File("log.txt"), kLogError, true);
  EXPECT_FALSE(test::FileExists(dir.File("log.txt")));
}

TEST(KivoLogTest, KeepTailKeepsSmallFilesAndCutsLargeOnesAtALineStart) {
  TempDir dir;
  std::string path = dir.File("log.txt");
  KivoLog log(path, kLogError);

  test::WriteFile(path, std::string(10000, 'a'));
  // A 10000-byte file is under the 32768-byte limit and is left untouched.
  EXPECT_TRUE(log.KeepTail(32768));
  EXPECT_EQ(log.FileSize(), 10000);

  std::string big;
  // About 100000 bytes of numbered CRLF lines. The tail must fit in 32768 bytes, lose under 768 of
  // them to the line-start cut, begin with "line ", and equal the end of the original.
  for (int i = 0; big.size() < 100000; ++i) big += "line " + std::to_string(i) + " of the log\r\n";
  test::WriteFile(path, big);
  EXPECT_TRUE(log.KeepTail(32768));
  std::string kept = ReadFile(path);
  EXPECT_LE(kept.size(), 32768u);
  EXPECT_GT(kept.size(), 32000u);
  EXPECT_EQ(kept.rfind("line ", 0), 0u) << "must begin at a line start";
  EXPECT_EQ(big.substr(big.size() - kept.size()), kept);
  // No path + ".temp" file may remain after a successful trim.
  EXPECT_FALSE(test::FileExists(path + ".temp"));

  // Keeping nothing empties the file and leaves no temporary file behind.
  EXPECT_TRUE(log.KeepTail(0));
  EXPECT_EQ(log.FileSize(), 0);
  EXPECT_FALSE(test::FileExists(path + ".temp"));

  KivoLog missing(dir.File("absent.txt"), kLogError);
  // A missing file makes KeepTail return false and FileSize return -ENOENT.
  EXPECT_FALSE(missing.KeepTail(32768));
  EXPECT_EQ(missing.FileSize(), -ENOENT);
}

}  // namespace
}  // namespace kivo
