// kivobsl-cli check-version against kivobsl-websim over loopback HTTP: the path
// the target chooses, the versions and address it prints, and its exit statuses.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/web/websim_process.h"

namespace kivo::web::test {
namespace {

struct CliRun {
  int exit = -1;
  std::string out;
  std::string err;
  QJsonObject json() const {
    return QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  }
};

// Fixture whose runs all share one temporary directory, passed as XDG_CONFIG_HOME, so the
// program's settings land under it rather than under the user's own.
class CheckVersionCliTest : public ::testing::Test {
 protected:
  // `webUrlEnv` becomes $KIVOBSL_WEB_URL (empty: unset for the program).
  CliRun Run(std::vector<std::string> args, const std::string& webUrlEnv = "") {
    // The program path and the subcommand go before the caller's arguments, so each case lists
    // only its options.
    args.insert(args.begin(), {KIVO_CLI_PATH, "check-version"});
    kivo::test::ChildProcess cli(
        args, {"XDG_CONFIG_HOME=" + dir_.File("config"), "KIVOBSL_WEB_URL=" + webUrlEnv}, true);
    CliRun run;
    // Finish waits up to 60000 ms. A run that doesn't finish is a failure, but the exit code and
    // the output gathered so far are still returned.
    EXPECT_TRUE(cli.Finish(60000));
    run.exit = cli.ExitCode();
    run.out = cli.Out();
    run.err = cli.Err();
    return run;
  }

  kivo::test::TempDir dir_;
};

// Each case pins three things: the finder path the program requests for --target (or for its
// default target when none is given), the version it parses, and the exit status. The status is 3
// when the web version is newer than the local 107, 0 when it isn't, and 1 on failure.
TEST_F(CheckVersionCliTest, ComparesWithTheTargetsVersionFinder) {
  WebSim web;
  ASSERT_FALSE(web.Url().empty());
  // A finder file holds the version on its first line ("1.08" is read as 108) and an address on
  // its second. The WP7 file uses CRLF line ends, and the Q9S file has no number, which the table
  // expects as -1002. Q7C is never registered, so its request gets a 404, expected as -1001.
  web.SetVersionFinder("Brenta22-Firmware.txt", "1.08\nhttp://dl.derivod.example/Brenta22.exe\n");
  web.SetVersionFinder("Q3A-Firmware.txt", "107\nhttp://www.derivod.example/q3a.html\n");
  web.SetVersionFinder("WP7-Firmware.txt", "1.06\r\nhttp://www.derivod.example/wp7.html\r\n");
  web.SetVersionFinder("Q9S-Firmware.txt", "see our web site\n");

  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* path;
    int result;
    int webVersion;
    bool download;
  };
  // Only the case whose address ends in .exe expects download to be true.
  const Case cases[] = {
      {{}, 3, "/versionfinder/Brenta22-Firmware.txt", 0, 108, true},
      {{"--target", "122"}, 0, "/versionfinder/Q3A-Firmware.txt", 0, 107, false},
      {{"--target", "107"}, 0, "/versionfinder/WP7-Firmware.txt", 0, 106, false},  // "k": WP-7
      {{"--target", "260"}, 1, "/versionfinder/Q9S-Firmware.txt", -1002, 0, false},
      {{"--target", "262"}, 1, "/versionfinder/Q7C-Firmware.txt", -1001, 0, false},  // 404
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // --json makes the program print the object that run.json() parses, and --web-url points it at
    // the simulator.
    args.insert(args.end(), {"--web-url", web.Url(), "--json"});
    const CliRun run = Run(args);
    SCOPED_TRACE(c.path);
    EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
    const QJsonObject json = run.json();
    EXPECT_EQ(json["result"].toInt(), c.result);
    // The printed url is the simulator's base address plus the finder path, even when the fetch
    // failed.
    EXPECT_EQ(json["url"].toString().toStdString(), web.Url() + c.path);
    // The local version is 107 in every case, whatever --target names.
    EXPECT_EQ(json["localVersion"].toInt(), 107);
    if (c.result == 0) {
      EXPECT_EQ(json["webVersion"].toInt(), c.webVersion);
      EXPECT_EQ(json["download"].toBool(), c.download);
      EXPECT_EQ(json["newer"].toBool(), c.webVersion > 107);
    } else {
      // A parse failure carries "[error -1002]" in its error text, and the other failure needs at
      // least "Error: ".
      EXPECT_NE(json["error"].toString().indexOf(c.result == -1002 ? "[error -1002]" : "Error: "),
                -1);
    }
    // The simulator's log must show the program actually requested this path.
    EXPECT_TRUE(web.Said(std::string("GET ") + c.path, 2000)) << web.Output();
  }
}

// Without --json the program prints aligned lines that show each version both dotted and as its
// integer, for example 1.08 (108).
TEST_F(CheckVersionCliTest, PrintsVersionsAndAddressForPeople) {
  WebSim web;
  web.SetVersionFinder("Brenta22-Firmware.txt", "1.08\nhttp://www.derivod.example/b22.html\n");
  // The address comes from the environment when no option names one.
  const CliRun run = Run({}, web.Url());
  // Exit 3 because 108 is newer than the local 107.
  EXPECT_EQ(run.exit, 3) << run.err;
  EXPECT_NE(run.out.find("Local version: 1.07 (107)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Web version:   1.08 (108)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Address:       http://www.derivod.example/b22.html\n"), std::string::npos)
      << run.out;
}

// Three ways of getting no answer all exit 1 with the same connection message plus a reason. One
// is a port nothing listens on. One is a service that waits 5 s against a 0.3 s timeout. One keeps
// sending slowly past a 1.5 s total.
TEST_F(CheckVersionCliTest, UnreachableOrSilentServiceFailsWithTheConnectionMessage) {
  WebSim slow({"--delay", "5000"});
  // A byte every 0.2 s never lets the silence run out: the whole request's does.
  WebSim trickling({"--trickle", "200"});
  const std::string refused = "http://127.0.0.1:" + std::to_string(RefusedLoopbackPort());
  struct Case {
    std::vector<std::string> args;
    const char* why;
  };
  const Case cases[] = {
      {{"--web-url", refused}, "Connection refused"},
      {{"--web-url", slow.Url(), "--timeout", "0.3"}, "within 0.3 seconds"},
      {{"--web-url", trickling.Url(), "--timeout", "1.5"}, "within 1.5 seconds"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("Error connecting to Derivod Group's version check service."),
              std::string::npos)
        << run.err;
    // The reason echoes the --timeout value as it was given, for example 0.3.
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
  }
}

// Each malformed option exits 2 with a message prefixed by the program name: a non-HTTP scheme, a
// non-numeric target, a zero timeout, and the --port value ttyS0.
TEST_F(CheckVersionCliTest, BadArgumentsAreUsageErrors) {
  const std::vector<std::string> cases[] = {
      {"--web-url", "ftp://www.derivod.example"},
      {"--target", "abc"},
      {"--timeout", "0"},
      {"--port", "ttyS0"},
  };
  for (const auto& args : cases) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.exit, 2) << args[0];
    EXPECT_NE(run.err.find("kivobsl-cli: "), std::string::npos) << run.err;
  }
  // A bad address in the environment is named as coming from there.
  const CliRun run = Run({}, "www.derivod.example/path");
  // An address without a scheme is a usage error, exit 2, even when it comes from KIVOBSL_WEB_URL.
  EXPECT_EQ(run.exit, 2);
  EXPECT_NE(run.err.find("(from the environment)"), std::string::npos) << run.err;
}

TEST_F(CheckVersionCliTest, EndlessAnswerIsRefusedWithoutBeingHeld) {
  WebSim endless({"--endless"});
  const CliRun run = Run({"--web-url", endless.Url(), "--timeout", "20"});
  // Exit 1 with "was too long" shows that the size limit ended the read, not the 20 s timeout.
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("was too long"), std::string::npos) << run.err;
  // Reading stopped at the 1 MiB limit: the program never grew anywhere near the
  // hundreds of megabytes the service sent meanwhile. (An unoptimised sanitizer
  // build of it takes about 70 MB by itself.)
  struct rusage children {};
  // RUSAGE_CHILDREN reports the largest peak among all children this test process has already
  // waited for. That includes earlier runs and reaped simulators, but not the still-running
  // endless one.
  getrusage(RUSAGE_CHILDREN, &children);
  // On Linux ru_maxrss is in kilobytes, so the bound is 128 MiB.
  EXPECT_LT(children.ru_maxrss, 128 * 1024) << "kB";
}

}  // namespace
}  // namespace kivo::web::test
