// The newer-version check against kivobsl-websim: which answers lead to which
// messages, from the menu and silently, and what reaches the browser.
#include "web/version_check.h"

#include <gtest/gtest.h>

#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "tests/web/fake_web_messages.h"
#include "tests/web/websim_process.h"
#include "web/web_client.h"

namespace kivo::web::test {
namespace {

// Messages name the program by this title, as in the launch-error text checked at the end of
// AnswersLeadToTheirMessages.
constexpr char kTitle[] = "Brenta 22 Anemometer Firmware Updater";
// Also the text looked for in the service's request log through Said.
constexpr char kPath[] = "/versionfinder/Brenta22-Firmware.txt";

// Each test starts its own kivobsl-websim process. It has a WebClient aimed at it and a fake
// message sink that records what would be shown or opened.
class VersionCheckTest : public ::testing::Test {
 protected:
  // Url() is empty when the service did not start, so the client then has no usable base.
  void SetUp() override { Point(web.Url()); }

  void Point(const std::string& url) { client.SetBaseUrl(QString::fromStdString(url)); }

  // Runs one check to its end; the result, or nothing when it did not run.
  std::optional<int> Check(bool silent, int32_t localVersion = 107, const char* path = kPath) {
    // The single-shot slot is connected before Run, so a finished signal sent during Run is not
    // missed. It disconnects after one result, so repeated calls don't pile up slots.
    std::optional<int> result;
    QObject::connect(
        &check, &VersionCheck::finished, &check, [&](int r) { result = r; },
        Qt::SingleShotConnection);
    // Run returning false means no request went out: Check gives nullopt and waits for nothing.
    if (!check.Run({localVersion, path, silent, kTitle})) return std::nullopt;
    // A check still unfinished after 30 s fails here and leaves result empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    return result;
  }

  WebSim web;
  WebClient client;
  FakeWebMessages messages;
  // Declared after client and messages, so it is built after the two objects it is given and
  // destroyed before them.
  VersionCheck check{client, messages, nullptr};
};

// `answers` queues the fake's yes/no replies to questions, and `browserWorks` decides whether
// opening an address succeeds. `result` is what finished reports: the web version, for example 108
// for "1.08", or -1002 when no http address could be read. A newer version is asked about even in
// silent checks, while same, older and error outcomes show nothing when silent.
TEST_F(VersionCheckTest, AnswersLeadToTheirMessages) {
  struct Case {
    const char* what;
    const char* answer;
    bool silent;
    std::deque<bool> answers;
    bool browserWorks;
    int result;
    std::vector<QString> titles;
    const char* textPart;  // in the first message
    bool opens;
  };
  const Case cases[] = {
      {"newer download, yes",
       "1.08\nhttp://dl.derivod.example/B22.exe\n",
       false,
       {true},
       true,
       108,
       {"New Version Available"},
       "available for download.",
       true},
      {"newer download asked also silently, no",
       "1.08\nhttp://dl.derivod.example/B22.exe\n",
       true,
       {false},
       true,
       108,
       {"New Version Available"},
       "download this new version",
       false},
      {"newer page, browser fails",
       "108\nhttp://www.derivod.example/b22.html\n",
       false,
       {true},
       false,
       108,
       {"New Version Available", "Web Browser Launch Error"},
       "\navailable at http://www.derivod.example/b22.html\n\nWould you like to visit",
       true},
      {"same version",
       "1.07\nhttp://www.derivod.example/b22.html",
       false,
       {},
       true,
       107,
       {"Version Finder"},
       "You are using the latest version of Brenta 22",
       false},
      {"same version, silent",
       "1.07\nhttp://www.derivod.example/b22.html",
       true,
       {},
       true,
       107,
       {},
       "",
       false},
      {"older on the web",
       "1.06\nhttp://www.derivod.example/b22.html",
       false,
       {},
       true,
       106,
       {"Version Finder"},
       "You are running a newer version of",
       false},
      {"older on the web, silent",
       "1.06\nhttp://www.derivod.example/b22.html",
       true,
       {},
       true,
       106,
       {},
       "",
       false},
      {"no address",
       "1.08 see www.derivod.example\n",
       false,
       {},
       true,
       -1002,
       {"Version Check Error"},
       "Error parsing the version information",
       false},
      {"no address, silent",
       "1.08 see www.derivod.example\n",
       true,
       {},
       true,
       -1002,
       {},
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same websim serves every case; only the finder file is rewritten.
    web.SetVersionFinder("Brenta22-Firmware.txt", c.answer);
    // A fresh fake per case, so titles and openings from the previous case don't carry over.
    messages = FakeWebMessages();
    messages.answers = c.answers;
    messages.browserWorks = c.browserWorks;

    EXPECT_EQ(Check(c.silent), c.result);
    EXPECT_EQ(messages.Titles(), c.titles);
    if (!messages.shown.empty()) {
      EXPECT_NE(messages.shown[0].text.indexOf(QString::fromUtf8(c.textPart)), -1)
          << messages.shown[0].text.toStdString();
    }
    // An opening is recorded whenever the user said yes, even when the browser then fails, as in
    // "newer page, browser fails".
    if (c.opens) {
      EXPECT_EQ(messages.opened.size(), 1u);
    } else {
      EXPECT_TRUE(messages.opened.empty());
    }
  }
  // The download is opened at its address; the launch error names the address.
  web.SetVersionFinder("Brenta22-Firmware.txt", "1.08\nhttp://dl.derivod.example/B22.exe  \n");
  messages = FakeWebMessages();
  messages.answers = {true};
  messages.browserWorks = false;
  Check(false);
  ASSERT_EQ(messages.opened.size(), 1u);
  EXPECT_EQ(messages.opened[0], QStringLiteral("http://dl.derivod.example/B22.exe"));
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].text,
            QStringLiteral("Brenta 22 Anemometer Firmware Updater had trouble launching your web "
                           "browser.\nPlease try manually going to:\n"
                           "http://dl.derivod.example/B22.exe"));
}

// Run refuses an empty path and a local version of 0, so Check gives nullopt for both.
TEST_F(VersionCheckTest, EmptyPathOrNoLocalVersionSendsNothing) {
  web.SetVersionFinder("Brenta22-Firmware.txt", "1.08\nhttp://dl.derivod.example/B22.exe\n");
  EXPECT_EQ(Check(false, 107, ""), std::nullopt);
  EXPECT_EQ(Check(false, 0, kPath), std::nullopt);
  // A check that does run shows the service saw nothing before it.
  messages.answers = {false};
  EXPECT_EQ(Check(true), 108);
  // Waits up to 2 s for the request to show in the service's log.
  ASSERT_TRUE(web.Said(kPath, 2000));
  const std::string& seen = web.Output();
  // First and last "GET " at the same place means exactly one request was logged, so the two
  // refused runs sent nothing.
  EXPECT_EQ(seen.find("GET "), seen.rfind("GET ")) << seen;
  EXPECT_EQ(messages.Titles(), std::vector<QString>{"New Version Available"});
}

TEST_F(VersionCheckTest, RefusedConnectionIsToldOnlyFromTheMenu) {
  // RefusedLoopbackPort gives a port nothing listens on, so the connection fails at once.
  Point("http://127.0.0.1:" + std::to_string(RefusedLoopbackPort()));
  // -1001 is the result for a failed connection: silent checks report it only through finished.
  EXPECT_EQ(Check(true), -1001);
  EXPECT_TRUE(messages.shown.empty());

  EXPECT_EQ(Check(false), -1001);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].title, QStringLiteral("Version Check Error"));
  EXPECT_EQ(messages.shown[0].icon, kWebIconError);
  EXPECT_TRUE(messages.shown[0].text.startsWith(
      "Error connecting to Derivod Group's version check service.\nThis feature requires your "
      "computer to be connected \nto the internet.\n\n\nPlease make a connection to the "
      "internet and try again.\n\nError: "));
  // The system's own error text follows "Error: " at the end of the message.
  EXPECT_NE(messages.shown[0].text.indexOf("Connection refused"), -1);
}

}  // namespace
}  // namespace kivo::web::test
