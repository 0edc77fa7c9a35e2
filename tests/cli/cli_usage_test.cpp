// Command lines kivobsl-cli refuses before it touches any port: exit status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/update_bench.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kivo::test {
namespace {

struct Refused {
  int exitCode = -1;
  std::string out;
  std::string err;
};

Refused RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), kCliProgram);
  ChildProcess cli(args, {}, true);
  Refused r;
  if (!cli.Started() || !cli.Finish(30000)) return r;
  r.exitCode = cli.ExitCode();
  r.out = cli.Out();
  r.err = cli.Err();
  return r;
}

// Each refusal is one line saying what was wrong (with the right spelling of a
// mistyped word) and one naming the command's help; the full usage never follows.
TEST(CliUsage, BadCommandLinesExitWithTwo) {
  struct Case {
    std::vector<std::string> line;
    std::string says;
    std::string help;  // the command named in "Run 'kivobsl-cli ... --help'"
  };
  const std::vector<Case> cases = {
      {{}, "no command given", ""},
      {{"upgrade", "--port", "/dev/null"}, "unknown command \"upgrade\"", ""},
      {{"updte", "--port", "/dev/null"}, "did you mean update?", ""},
      {{"update"}, "update needs --port PORT or --ports-from FILE", "update"},
      {{"update", "--port"}, "--port needs a value", "update"},
      {{"update", "--port", "/dev/null", "--fimware", "x.txt"},
       "unknown option \"--fimware\" for update; did you mean --firmware?", "update"},
      {{"update", "--port", "/dev/null", "--yes", "--no"}, "--yes and --no cannot be used together",
       "update"},
      {{"update", "--port", "/dev/null", "--target", "300"}, "kivobsl-cli targets", "update"},
      {{"update", "--port", "/dev/null", "--target", "105"}, "not 105", "update"},
      {{"update", "--port", "/dev/null", "--target", "ninety"},
       "--target needs a whole number, not \"ninety\"", "update"},
      {{"update", "--port", "/dev/null", "--all"}, "unknown option \"--all\" for update", "update"},
      {{"update", "--port", "/dev/null", "stray"}, "unexpected argument \"stray\"", "update"},
      {{"settings"}, "settings needs one of list or read", "settings"},
      {{"settings", "read"}, "settings read needs --port PORT", "settings read"},
      {{"settings", "list", "--port", "/dev/null"}, "unknown option \"--port\"", "settings list"},
      {{"restore", "--port", "/dev/null"}, "restore needs --from FILE", "restore"},
      {{"restore", "--from", "x.settings.txt"}, "restore needs --port PORT", "restore"},
      {{"update", "--port", "/dev/null", "--out", "x.settings.txt"}, "unknown option \"--out\"",
       "update"},
      {{"restore", "--port", "/dev/null", "--port", "/dev/zero", "--from", "x.settings.txt"},
       "--port can be given only once for restore", "restore"},
      {{"settings", "read", "--ports-from", "ports.txt"}, "unknown option \"--ports-from\"",
       "settings read"},
      {{"dump"}, "dump needs OUT", "dump"},
      {{"device", "--port", "/dev/null", "--get", "sitee"},
       "unknown setting \"sitee\"; did you mean site?", "device"},
      {{"check-version", "--timeout", "soon"}, "--timeout needs a number of seconds", "check-version"},
      {{"check-version", "--web-url", ""}, "--web-url needs an address", "check-version"},
      {{"device", "--port", "/dev/null", "--station", "LOG1", "--get", "site"},
       "--station needs --radio-link", "device"},
      {{"device", "--port", "/dev/null", "--radio-link", "--station", "TOOLONGNAME", "--get",
        "site"},
       "bad station \"TOOLONGNAME\"", "device"},
      {{"device", "--port", "/dev/null", "--radio-link", "--link-channel", "3", "--get", "site"},
       "--link-channel needs --link-sub-channel", "device"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.line) shown += " " + a;
    Refused r = RunCli(c.line);
    EXPECT_EQ(r.exitCode, 2) << "kivobsl-cli" << shown;
    const std::string help = c.help.empty() ? "" : " " + c.help;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << "kivobsl-cli" << shown << "\n" << r.err;
    EXPECT_NE(r.err.find("\nRun 'kivobsl-cli" + help + " --help' for the options.\n"),
              std::string::npos)
        << "kivobsl-cli" << shown << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("kivobsl-cli: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "kivobsl-cli" << shown << "\n"
                                                               << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}

// Every command has its own help, which names it in full and lists its options.
TEST(CliUsage, EachCommandHasItsHelp) {
  struct Case {
    std::vector<std::string> line;
    std::string usage;
    std::string option;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: kivobsl-cli [OPTIONS] SUBCOMMAND", "check-version"},
      {{"update", "--help"}, "Usage: kivobsl-cli update [OPTIONS]", "--ports-from FILE"},
      {{"help", "update"}, "Usage: kivobsl-cli update [OPTIONS]", "--factory"},
      {{"settings", "read", "--help"}, "Usage: kivobsl-cli settings read [OPTIONS]", "--port PORT"},
      {{"device", "-h"}, "Usage: kivobsl-cli device [OPTIONS]", "--set NAME=VALUE"},
      {{"check-version", "--help"}, "Usage: kivobsl-cli check-version", "--web-url URL"},
  };
  for (const Case& c : cases) {
    Refused r = RunCli(c.line);
    EXPECT_EQ(r.exitCode, 0) << c.line[0] << r.err;
    EXPECT_NE(r.out.find(c.usage), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.option), std::string::npos) << r.out;
  }
}

// A run that fails once its command line was taken says why, without any usage:
// --rep and --factory together are taken (the factory mode includes the rep mode's).
TEST(CliUsage, ARunErrorShowsNoUsage) {
  TempDir dir;
  Refused r = RunCli({"update", "--port", dir.File("no-such-port"), "--data-dir", dir.File("data"),
                      "--rep", "--factory", "--yes"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.find("--help"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
}

// The codes --target takes, with their names, from the updater's own target table.
TEST(CliUsage, TargetsListsTheCodesTargetTakes) {
  Refused r = RunCli({"targets"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("   92  Brenta 22 Anemometer\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  261  WP-7 WP-8 Sylta 21\n"), std::string::npos) << r.out;
  // The window's sensor menu offers these without rows of their own in the target
  // table; the command line takes what the window takes.
  EXPECT_NE(r.out.find("  102  HV-7 Sensor\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  118  Unknown Sensor (type 118)\n"), std::string::npos) << r.out;
  // A code neither offers is no target.
  EXPECT_EQ(r.out.find("  105  "), std::string::npos) << r.out;
}

// The firmware file is read before the port is opened: a port that does not exist
// would otherwise end the run with status 1. --json still gives its one object.
TEST(CliUsage, UnreadableFirmwareFileExitsWithTwo) {
  TempDir dir;
  WriteFile(dir.File("garbage.txt"), "this is not a firmware file\n");
  struct Case {
    std::string file;
    std::string why;  // what is said of it
  };
  const std::vector<Case> cases = {
      {dir.File("missing.txt"), "There is no file \"" + dir.File("missing.txt") + "\"."},
      {dir.File("garbage.txt"), "What is wrong: line 1: the file does not start with \"@\""},
      {dir.Path(), "\"" + dir.Path() + "\" is a folder, not a firmware file."}};
  for (const auto& [file, why] : cases) {
    Refused r = RunCli({"update", "--port", dir.File("no-such-port"), "--data-dir",
                        dir.File("data"), "--firmware", file, "--json"});
    EXPECT_EQ(r.exitCode, 2) << file << "\n" << r.err;
    // Told in plain words (a file's content as the window tells it, by the file's
    // name), and in the JSON report.
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not opening"), std::string::npos) << r.err;
    const std::optional<Json> json = ParseJson(r.out);
    ASSERT_TRUE(json) << r.out;
    EXPECT_LT(json->at("result").get<int>(), 0) << r.out;
    EXPECT_EQ(json->at("reports").at(0).at("title").get<std::string>(), "File Error") << r.out;
  }
}

// `dump` writes a firmware file that `image --firmware` reads back as the same image.
TEST(CliUsage, DumpedImageReadsBack) {
  TempDir dir;
  const std::string dumped = dir.File("dumped.txt");
  Refused dump = RunCli({"dump", dumped});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  // A file that cannot be written is named.
  Refused unwritable = RunCli({"dump", dir.File("no-folder/dumped.txt")});
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.err.find("could not write \"" + dir.File("no-folder/dumped.txt") + "\""),
            std::string::npos)
      << unwritable.err;
  Refused builtIn = RunCli({"image"});
  Refused fromFile = RunCli({"image", "--firmware", dumped});
  ASSERT_EQ(fromFile.exitCode, builtIn.exitCode) << fromFile.err;
  // Name, version and source differ; the image itself (length, sum, sections) must not.
  const auto image = [](const std::string& out) { return out.substr(out.find("Length:")); };
  ASSERT_NE(builtIn.out.find("Length:"), std::string::npos) << builtIn.out;
  ASSERT_NE(fromFile.out.find("Length:"), std::string::npos) << fromFile.out << fromFile.err;
  EXPECT_EQ(image(fromFile.out), image(builtIn.out));
}

}  // namespace
}  // namespace kivo::test
