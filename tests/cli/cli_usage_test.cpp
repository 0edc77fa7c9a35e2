// Command lines kivobsl-cli refuses before it touches any port: exit status 2.
#include <gtest/gtest.h>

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

TEST(CliUsage, BadCommandLinesExitWithTwo) {
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"upgrade", "--port", "/dev/null"},
      {"update"},
      {"update", "--port"},
      {"update", "--port", "/dev/null", "--yes", "--no"},
      {"update", "--port", "/dev/null", "--rep", "--factory"},
      {"update", "--port", "/dev/null", "--target", "300"},
      {"update", "--port", "/dev/null", "--all"},
      {"update", "--port", "/dev/null", "stray"},
      {"settings"},
      {"settings", "read"},
      {"settings", "list", "--port", "/dev/null"},
      {"restore", "--port", "/dev/null"},
      {"restore", "--from", "x.settings.txt"},
      {"update", "--port", "/dev/null", "--from", "x.settings.txt"},
      {"restore", "--port", "/dev/null", "--port", "/dev/zero", "--from", "x.settings.txt"},
      {"settings", "read", "--ports-from", "ports.txt"},
  };
  for (const auto& line : lines) {
    std::string shown;
    for (const std::string& a : line) shown += " " + a;
    Refused r = RunCli(line);
    EXPECT_EQ(r.exitCode, 2) << "kivobsl-cli" << shown;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << "kivobsl-cli" << shown << "\n" << r.err;
  }
}

// The firmware file is read before the port is opened: a port that does not exist
// would otherwise end the run with status 1. --json still gives its one object.
TEST(CliUsage, UnreadableFirmwareFileExitsWithTwo) {
  TempDir dir;
  WriteFile(dir.File("garbage.txt"), "this is not a firmware file\n");
  struct Case {
    std::string file;
    std::string why;  // what the refusal adds, when it is a file's content
  };
  const std::vector<Case> cases = {
      {dir.File("missing.txt"), ""},
      {dir.File("garbage.txt"), "What is wrong: line 1: the file does not start with \"@\""},
      {dir.Path(), ""}};
  for (const auto& [file, why] : cases) {
    Refused r = RunCli({"update", "--port", dir.File("no-such-port"), "--data-dir",
                        dir.File("data"), "--firmware", file, "--json"});
    EXPECT_EQ(r.exitCode, 2) << file << "\n" << r.err;
    // Told as the window tells it, by the file's own name, and in the JSON report.
    const std::string name = file.substr(file.rfind('/') + 1);
    EXPECT_NE(r.err.find("\"" + name + "\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("{\"result\": -", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"title\": \"File Error\""), std::string::npos) << r.out;
  }
}

// `dump` writes a firmware file that `image --firmware` reads back as the same image.
TEST(CliUsage, DumpedImageReadsBack) {
  TempDir dir;
  const std::string dumped = dir.File("dumped.txt");
  Refused dump = RunCli({"dump", dumped});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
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
