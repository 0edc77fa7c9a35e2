/*
 * Starts a program with its standard output, and standard error when asked, going into new pipes.
 * A file-action list gives the child /dev/null as standard input and copies the pipes' write ends
 * onto descriptors 1 and 2. An attribute set gives it an empty signal mask and, on request, its
 * own process group. The environment is ours with the request's entries merged in. The parent then
 * closes its write ends and hands back the read ends, or closes everything when the spawn fails.
 */
#include "transport/child_spawn_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

extern char** environ;

namespace kivo {
namespace {

// The pointers point into `texts`, so `texts` must outlive the returned vector; the trailing null
// ends the list the way argv and envp require.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& t : texts) pointers.push_back(const_cast<char*>(t.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Our environment with `env`'s entries in place of those of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& env) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // The name keeps its '=', so "PATH=" replaces only PATH and not PATHX. An entry without '='
    // gives an empty name, which any entry of `env` matches, so such an entry is kept only when
    // `env` is empty.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& mine : env) replaced = replaced || mine.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(entry);
  }
  return environment;
}

void CloseAll(std::initializer_list<int> fds) {
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
}

}  // namespace

int SpawnChild(const SpawnRequest& request, SpawnedChild* child) {
  if (request.argv.empty() || child == nullptr) return EINVAL;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // Close-on-exec drops the original pipe descriptors at exec; the copies that dup2 makes on 1 and
  // 2 do not carry the flag, so the child keeps only those.
  if (pipe2(outPipe, O_CLOEXEC) != 0) return errno;
  if (request.captureErr && pipe2(errPipe, O_CLOEXEC) != 0) {
    const int error = errno;
    CloseAll({outPipe[0], outPipe[1]});
    return error;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  if (request.captureErr) posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  // We may block our stop signals while we run; the child must not inherit that.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (request.ownProcessGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 makes the child the leader of a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);

  const std::vector<std::string> environment = Environment(request.env);
  std::vector<char*> args = Pointers(request.argv);
  std::vector<char*> envp = Pointers(environment);
  const std::string& program = request.argv[0];
  // A bare name (this program found on the PATH) is looked up the same way.
  const bool bare = program.find('/') == std::string::npos;
  pid_t pid = -1;
  const int spawned =
      bare ? posix_spawnp(&pid, program.c_str(), &actions, &attributes, args.data(), envp.data())
           : posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent must drop its write ends on both paths, or a reader never sees end-of-file when the
  // child exits; a -1 for an uncaptured standard error is skipped.
  CloseAll({outPipe[1], errPipe[1]});
  // The spawn calls return an error number themselves rather than setting errno.
  if (spawned != 0) {
    CloseAll({outPipe[0], errPipe[0]});
    return spawned;
  }
  child->pid = pid;
  child->outFd = outPipe[0];
  child->errFd = errPipe[0];
  return 0;
}

}  // namespace kivo
