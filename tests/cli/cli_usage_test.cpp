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
  const std::vector<std::string> files = {dir.File("missing.txt"), dir.File("garbage.txt"),
                                          dir.Path()};
  for (const std::string& file : files) {
    Refused r = RunCli({"update", "--port", dir.File("no-such-port"), "--data-dir",
                        dir.File("data"), "--firmware", file, "--json"});
    EXPECT_EQ(r.exitCode, 2) << file << "\n" << r.err;
    // Told as the window tells it, by the file's own name, and in the JSON report.
    const std::string name = file.substr(file.rfind('/') + 1);
    EXPECT_NE(r.err.find("\"" + name + "\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("{\"result\": -", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\"title\": \"File Error\""), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace kivo::test
