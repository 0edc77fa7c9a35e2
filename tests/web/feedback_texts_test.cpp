// The checks before a feedback send, in their order, and the computer description.
#include "web/feedback_texts.h"

#include <gtest/gtest.h>

#include "web/system_description.h"

namespace kivo::web {
namespace {

// Only the first failing check is reported, in this order: a missing name; then no phone or e-mail
// when a response is wanted; then the representative address; then the user's e-mail. A failing
// case names the field to focus and the dialog title, and a passing case gives kNone with empty
// title and text. The contact is name, e-mail, telephone, representative and whether a response is
// wanted.
TEST(FeedbackTextsTest, ContactChecksInTheirOrder) {
  const char* kSpaceLine = "Please remove any space characters";
  struct Case {
    const char* what;
    FeedbackContact contact;
    FeedbackField focus;
    const char* title;
    const char* textPart;
    bool spaceLine;
  };
  const Case cases[] = {
      {"no name, every other check failing too",
       {"", "a b", "", "rep", true},
       FeedbackField::kName,
       "Missing Information",
       "Please enter your name in the name field",
       false},
      {"no way to respond",
       {"Ann", "", "", "", true},
       FeedbackField::kTelephone,
       "Missing Information",
       "phone number or email address so Derivod Group\ncan respond",
       false},
      {"no response wanted", {"Ann", "", "", "", false}, FeedbackField::kNone, "", "", false},
      {"phone only", {"Ann", "", "555 0100", "", true}, FeedbackField::kNone, "", "", false},
      {"representative without @, before a bad e-mail",
       {"Ann", "a b", "", "rep.example", true},
       FeedbackField::kEmailTo,
       "Bad Email Address",
       "Representative isn't complete.",
       false},
      {"e-mail with a space",
       {"Ann", "ann @x.example", "", "", true},
       FeedbackField::kEmail,
       "Bad Email Address",
       "doesn't seem to be correct",
       true},
      {"e-mail without @",
       {"Ann", "ann.x.example", "", "", true},
       FeedbackField::kEmail,
       "Bad Email Address",
       "the '@' symbol and domain name.",
       false},
      {"all good",
       {"Ann", "ann@x.example", "", "rep@x.example", true},
       FeedbackField::kNone,
       "",
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FeedbackProblem problem = CheckFeedbackContact(c.contact);
    EXPECT_EQ(problem.focus, c.focus);
    EXPECT_EQ(problem.title, c.title);
    // find of an empty textPart returns 0, so the passing cases only require that the text lacks
    // the space line.
    EXPECT_NE(problem.text.find(c.textPart), std::string::npos) << problem.text;
    // The space line appears only for an e-mail that contains a space, not for one that lacks '@'.
    EXPECT_EQ(problem.text.find(kSpaceLine) != std::string::npos, c.spaceLine) << problem.text;
  }
}

// The name is chosen from the platform plus major.minor, and the extra text always follows after a
// space. An empty extra therefore leaves two spaces before the parenthesis. Pairs that aren't
// matched fall back to an Unknown name for their platform.
TEST(FeedbackTextsTest, WindowsNamesFromPlatformAndVersion) {
  struct Case {
    WindowsVersion version;
    const char* text;
  };
  const Case cases[] = {
      {{WindowsPlatform::kWin9x, 4, 10, 2222, "A"}, "Windows 98 A (Version 4.10 build 2222)"},
      {{WindowsPlatform::kWin9x, 4, 20, 1, ""}, "Unknown Win32  (Version 4.20 build 1)"},
      {{WindowsPlatform::kNT, 4, 0, 1381, "Service Pack 6"},
       "Windows NT 4.0 Service Pack 6 (Version 4.0 build 1381)"},
      {{WindowsPlatform::kNT, 5, 1, 2600, "Service Pack 2"},
       "Windows XP Service Pack 2 (Version 5.1 build 2600)"},
      {{WindowsPlatform::kNT, 6, 1, 7601, ""}, "Windows Vista  (Version 6.1 build 7601)"},
      {{WindowsPlatform::kNT, 10, 0, 19045, ""}, "Unknown WinNT  (Version 10.0 build 19045)"},
      {{WindowsPlatform::kOther, 1, 0, 0, ""}, "Unknown Windows Platform  (Version 1.0 build 0)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DescribeWindows(c.version), c.text);
}

TEST(FeedbackTextsTest, ThisSystemNamesDistributionKernelAndArchitecture) {
  // The parts are joined as name, then version, kernel name, kernel release and machine.
  EXPECT_EQ(
      DescribeUnix({"Debian GNU/Linux 12 (bookworm)", "12", "linux", "6.1.0-18-amd64", "x86_64"}),
      "Debian GNU/Linux 12 (bookworm) (Version 12, kernel linux 6.1.0-18-amd64, x86_64)");
  // SystemDescription describes the running machine, so only its kernel part can be checked.
  const std::string here = SystemDescription();
  EXPECT_NE(here.find("kernel "), std::string::npos) << here;
}

}  // namespace
}  // namespace kivo::web
