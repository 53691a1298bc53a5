/*
 * Starts child programs with posix_spawnp, passing arguments and environment as arrays so no shell
 * interprets them. Waited and detached starts share one setup routine and differ in the session
 * flag and in who collects the exit status. A separate lookup over PATH tells callers beforehand
 * whether a tool exists.
 */
#include "system/process_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tovra {
namespace {

// The environment of this process with `extra` laid over it.
std::vector<std::string> merged_env(const std::map<std::string, std::string>& extra) {
  // Inherited names that also appear in extra are left out first, so no overridden name occurs
  // twice. With A=1 and B=2 inherited and B=3 in extra, the result is A=1, B=3.
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    const std::size_t eq = kv.find('=');
    const std::string name(kv.substr(0, eq));
    if (!extra.count(name)) out.emplace_back(kv);
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

// The result points into the strings of items, so items must stay alive and unmodified while it is
// used. The closing null marks the end of the array, as exec-style calls require.
std::vector<char*> pointers(std::vector<std::string>& items) {
  std::vector<char*> p;
  p.reserve(items.size() + 1);
  for (auto& s : items) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

Result<pid_t> start(const Command& cmd, bool detached) {
  if (cmd.program.empty()) return Status::invalid_argument("no program");
  std::vector<std::string> argv_s;
  argv_s.push_back(cmd.program);
  argv_s.insert(argv_s.end(), cmd.args.begin(), cmd.args.end());
  std::vector<std::string> env_s = merged_env(cmd.env);
  std::vector<char*> argv = pointers(argv_s);
  std::vector<char*> envp = pointers(env_s);

  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  // Child tools run without a console: nothing of theirs reaches ours.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // Blocked and ignored signals would otherwise carry over into the child. These flags make the
  // empty mask and the default handlers set below take effect.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  if (detached) flags |= POSIX_SPAWN_SETSID;  // out of our session: it outlives us
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, cmd.program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns its error number, so the message uses rc and not errno.
  if (rc != 0) return Status::io_error("could not start " + cmd.program + ": " + std::strerror(rc));
  return pid;
}

}  // namespace

Result<int> PosixProcessRunner::run(const Command& cmd) {
  Result<pid_t> pid = start(cmd, /*detached=*/false);
  if (!pid) return pid.status();
  int st = 0;
  // A signal handled by this process can interrupt the wait; stopping there would leave the child
  // uncollected, so the call is repeated.
  while (::waitpid(*pid, &st, 0) < 0) {
    if (errno != EINTR) return Status::io_error(std::string("waitpid: ") + std::strerror(errno));
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  // Without WUNTRACED, waitpid reports only children that have ended, so one that did not exit
  // normally was killed by a signal.
  return Status::io_error(cmd.program + " ended by signal " + std::to_string(WTERMSIG(st)));
}

Status PosixProcessRunner::spawn_detached(const Command& cmd) {
  Result<pid_t> pid = start(cmd, /*detached=*/true);
  return pid ? Status::ok() : pid.status();
}

bool PosixProcessRunner::has_program(const std::string& program) const {
  auto executable = [](const std::string& p) {
    struct stat st{};
    // The regular-file test matters because directories usually carry execute permission too.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
  };
  if (program.empty()) return false;
  // A name containing a slash is taken as a path and PATH is not searched, matching posix_spawnp.
  if (program.find('/') != std::string::npos) return executable(program);
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty PATH element means the current directory: "/a::/b" tries /a, then ".", then /b.
    if (dir.empty()) dir = ".";
    if (executable(dir + "/" + program)) return true;
    // The check comes after the attempt, so the last element, which has no colon behind it, is
    // still tried.
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace tovra
