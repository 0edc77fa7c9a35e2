// Reading the version finder's answer: the version in both of its spellings, the
// address, the download mark, and answers that cannot be read.
#include "web/version_answer.h"

#include <gtest/gtest.h>

namespace kivo::web {
namespace {

// Each case reads one answer and states what it should yield. A version is taken in either
// spelling: "1.08" and "108" both give 108. A lone "5" counts as 5.00 and gives 500, and "1.075"
// rounds up to 108. The version and address may be split by a newline, CRLF or a space, and
// trailing blanks are dropped from the address. Download is expected whenever the address holds
// ".exe", even before a query.
TEST(VersionAnswerTest, ReadsVersionAddressAndKind) {
  struct Case {
    const char* answer;
    int32_t error;
    int32_t version;
    const char* address;
    bool download;
  };
  const Case cases[] = {
      {"1.08\nhttps://www.derivod.example/dl/Brenta22.exe\n", 0, 108,
       "https://www.derivod.example/dl/Brenta22.exe", true},
      {"108\r\nhttp://www.derivod.example/brenta22.html \r\n", 0, 108,
       "http://www.derivod.example/brenta22.html", false},
      {"1.1 http://x.example/a", 0, 110, "http://x.example/a", false},
      {"5\nhttp://x.example/a", 0, 500, "http://x.example/a", false},  // read as 5.00
      {"107\nhttp://x.example/a.exe?mirror=2", 0, 107, "http://x.example/a.exe?mirror=2", true},
      {"1.075\nhttp://x.example/a", 0, 108, "http://x.example/a", false},  // rounded
      {"1.08\nftp://x.example/a", kVersionCheckParseError, 0, "", false},  // no "http"
      {"", kVersionCheckParseError, 0, "", false},
      {"new\nhttp://x.example/a", kVersionCheckParseError, 0, "http://x.example/a", false},
      {"-2\nhttp://x.example/a", kVersionCheckParseError, 0, "http://x.example/a", false},
      {"http://x.example/a", kVersionCheckParseError, 0, "http://x.example/a", false},
  };
  // An answer with no "http" address fails with an empty address. An unreadable version such as
  // "new" or "-2" fails but still keeps its address, so the address is compared in every case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const VersionAnswer parsed = ParseVersionAnswer(c.answer);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.address, c.address);
    // Version and download are compared only for answers read without error.
    if (c.error == 0) {
      EXPECT_EQ(parsed.version, c.version);
      EXPECT_EQ(parsed.download, c.download);
    }
  }
}

// An address of 2017 characters is still read without error, only cut to kMaxVersionAddressChars.
TEST(VersionAnswerTest, LongAddressIsCut) {
  const std::string address = "http://x.example/" + std::string(2000, 'a');
  const VersionAnswer parsed = ParseVersionAnswer("1.08\n" + address);
  EXPECT_EQ(parsed.error, 0);
  EXPECT_EQ(parsed.address, address.substr(0, kMaxVersionAddressChars));
}

}  // namespace
}  // namespace kivo::web
