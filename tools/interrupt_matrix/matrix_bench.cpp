#include "tools/interrupt_matrix/matrix_bench.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kivo::matrix {
namespace {

// Far more than any run needs (a loader gone silent costs about 20 s).
constexpr int kRunTimeoutMs = 300000;
constexpr int kPollMs = 5;  // a kill lands within a few milliseconds of its point

// Whether the child has ended, without collecting it (ChildProcess does that).
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

MatrixBench::MatrixBench(const Programs& programs, const std::vector<std::string>& simArgs)
    : programs_(programs) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-matrix-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  dir_ = pattern;
  std::filesystem::create_directories(File("run"));
  std::vector<std::string> argv = {programs_.sim, "--state-file", File("state.json")};
  argv.insert(argv.end(), simArgs.begin(), simArgs.end());
  sim_ = std::make_unique<test::ChildProcess>(argv, Environment(), false);
  if (!sim_->Started()) return;
  sim_->ReadUntil([](const std::string& out,
                     const std::string&) { return out.find('\n') != std::string::npos; },
                  10000);
  const std::string& out = sim_->Out();
  if (out.find('\n') != std::string::npos) port_ = out.substr(0, out.find('\n'));
}

MatrixBench::~MatrixBench() {
  if (sim_) sim_->Stop(SIGTERM, 5000);
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> MatrixBench::Environment() const {
  // The simulator lists its line in this folder rather than the user's.
  return {"XDG_RUNTIME_DIR=" + File("run"), "XDG_DATA_HOME=" + File("data-home"),
          "KIVO_TEST_TIME_SCALE=" + std::to_string(programs_.timeScale)};
}

CliOutcome MatrixBench::Update(const std::vector<std::string>& extra,
                               const std::optional<Interrupt>& interrupt) {
  std::vector<std::string> argv = {programs_.cli, "update",     "--port", port_,
                                   "--data-dir",  File("data"), "--json"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  test::ChildProcess cli(argv, Environment(), true);
  CliOutcome outcome;
  if (!cli.Started()) return outcome;
  const std::string hitLine = interrupt ? "hit " + interrupt->trigger + "\n" : std::string();
  auto hit = [&hitLine](const std::string& out, const std::string&) {
    return out.find(hitLine) != std::string::npos;
  };
  auto never = [](const std::string&, const std::string&) { return false; };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
  while (!HasEnded(cli.Pid()) && std::chrono::steady_clock::now() < deadline) {
    cli.ReadUntil(never, kPollMs);  // keeps its pipes from filling up
    if (interrupt && !outcome.hit && sim_->ReadUntil(hit, kPollMs)) {
      outcome.hit = true;
      cli.Signal(interrupt->signal);
    }
  }
  if (!HasEnded(cli.Pid())) cli.Signal(SIGKILL);  // hung: counts as a failed run
  cli.Finish(kRunTimeoutMs);
  outcome.exitCode = cli.ExitCode();
  outcome.out = cli.Out();
  outcome.err = cli.Err();
  return outcome;
}

std::optional<test::Json> MatrixBench::State() {
  const std::string path = File("state.json");
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  sim_->Signal(SIGUSR1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return test::ParseJson(ReadAll(path));
}

bool MatrixBench::Printed(const std::string& text) {
  return sim_->ReadUntil(
      [&text](const std::string& out, const std::string&) {
        return out.find(text) != std::string::npos;
      },
      200);
}

void MatrixBench::Signal(int signal) {
  sim_->Signal(signal);
  // Taken before the state is asked for next: the simulator handles a lower-numbered
  // pending signal first, which SIGUSR2 is not.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace kivo::matrix
