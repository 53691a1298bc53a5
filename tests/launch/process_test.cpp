// Runs the real executable for the paths that end before any window exists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launch/launch.h"
#include "core/files.h"
#include "core/private_files.h"
#include "platform/linux/instance_linux.h"

namespace tovra {
namespace {

// Runs tovra with `args`, TOVRA_DATA=data and XDG_RUNTIME_DIR=runtime; returns the exit code.
int run_tovra(const std::vector<std::string>& args, const std::string& data,
              const std::string& runtime) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TOVRA_DATA", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The maintenance switches write and remove desktop entries: never the real user's.
    setenv("HOME", runtime.c_str(), 1);
    setenv("XDG_DATA_HOME", (runtime + "/data-home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (runtime + "/config-home").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv;
    std::string exe = TOVRA_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    alarm(20);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string temp_dir(const char* tag) {
  std::string base = files::temp_dir() + "/tovra-" + tag + "-XXXXXX";
  return mkdtemp(base.data());
}

TEST(Process, MaintenanceSwitchesExitZeroWithoutAWindow) {
  std::string data = temp_dir("maint"), runtime = temp_dir("rt");
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--wipe", data, "4000000000"}, {"--wipe", data},
        {"--register"}, {"--unregister"}, {"--uninstall"}}) {
    EXPECT_EQ(run_tovra(args, data, runtime), 0) << args[0];
  }
  EXPECT_FALSE(files::exists(files::join(data, "settings.json")));
}

// Runs tovra as run_tovra does and returns (exit code, stdout, stderr).
struct Ran {
  int code;
  std::string out, err;
};
Ran run_tovra_output(const std::vector<std::string>& args, const std::string& data, const std::string& runtime) {
  const std::string dir = files::join(runtime, "out");
  files::make_dirs(dir);
  const std::string out = files::join(dir, "stdout"), err = files::join(dir, "stderr");
  const int saved_out = dup(1), saved_err = dup(2);
  std::FILE* o = std::fopen(out.c_str(), "w");
  std::FILE* e = std::fopen(err.c_str(), "w");
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(fileno(o), 1);
  dup2(fileno(e), 2);
  const int code = run_tovra(args, data, runtime);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  std::fclose(o);
  std::fclose(e);
  return {code, files::read(out).value_or(""), files::read(err).value_or("")};
}

// Answered before any display, data folder or lock is needed.
TEST(Process, HelpAndVersionExitZeroAndAnUnknownSwitchExitsTwo) {
  std::string data = temp_dir("help"), runtime = temp_dir("rt");
  const Ran help = run_tovra_output({"--help"}, data, runtime);
  EXPECT_EQ(help.code, 0);
  for (const char* want : {"Usage: tovra", "--new-window", "--private", "--version", "TOVRA_DATA", "XDG_DATA_HOME"})
    EXPECT_NE(help.out.find(want), std::string::npos) << want << "\n" << help.out;
  EXPECT_NE(help.out.find("Data folder: " + data + "\n"), std::string::npos) << help.out;

  const Ran version = run_tovra_output({"--version"}, data, runtime);
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.out.starts_with("Tovra ") && version.out.ends_with("\n")) << version.out;
  EXPECT_EQ(version.out.find_first_not_of("0123456789.", 6), version.out.size() - 1) << version.out;

  const Ran bad = run_tovra_output({"--bogus", "https://a.test/"}, data, runtime);
  EXPECT_EQ(bad.code, 2);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("unknown switch --bogus"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("Usage: tovra"), std::string::npos) << bad.err;
  EXPECT_FALSE(files::exists(files::join(data, "settings.json")));
  EXPECT_FALSE(files::exists(files::join(data, "open.queue")));
}

// The lock a running browser holds on `data`, as main takes it.
std::unique_ptr<linux_platform::InstanceLock> hold_lock(const std::string& data, const std::string& runtime) {
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string key = launch::instance_key(files::canonical(data), /*fold_case=*/false);
  bool failed = false;
  auto lock = linux_platform::InstanceLock::acquire(files::join(data, "instance.lock"),
                                                    linux_platform::raise_socket_path(data, key), &failed);
  EXPECT_FALSE(failed);
  return lock;
}

TEST(Process, SecondInstanceQueuesItsUrlAndExits) {
  std::string data = temp_dir("second"), runtime = temp_dir("rt");
  auto first = hold_lock(data, runtime);
  ASSERT_TRUE(first);
  std::atomic<int> raised{0};
  first->set_raise_handler([&] { ++raised; });

  EXPECT_EQ(run_tovra({"--new-window", "HTTPS://Example.test/Path?q=1"}, data, runtime), 0);
  EXPECT_EQ(run_tovra({"not-a-url"}, data, runtime), 0);
  // Other spellings of the same folder reach the same lock and socket.
  const std::string link = temp_dir("link") + "/data";
  ASSERT_EQ(symlink(data.c_str(), link.c_str()), 0);
  EXPECT_EQ(run_tovra({"https://slash.test/"}, data + "/", runtime), 0);
  EXPECT_EQ(run_tovra({"https://link.test/"}, link, runtime), 0);
  auto queued = files::read(files::join(data, "open.queue"));
  ASSERT_TRUE(queued);
  EXPECT_EQ(*queued, "HTTPS://Example.test/Path?q=1\nhttps://slash.test/\nhttps://link.test/\n");
  for (int i = 0; i < 200 && raised < 4; ++i) usleep(5000);
  EXPECT_EQ(raised.load(), 4);  // every second start asked for the window

  // The desktop entry's actions: a new tab page, a private one, a private address.
  files::remove(files::join(data, "open.queue"));
  EXPECT_EQ(run_tovra({"--new-window"}, data, runtime), 0);
  EXPECT_EQ(run_tovra({"--private"}, data, runtime), 0);
  EXPECT_EQ(run_tovra({"--private", "https://p.test/"}, data, runtime), 0);
  EXPECT_EQ(files::read(files::join(data, "open.queue")).value_or(""),
            "http://tovra.localhost/newtab\nprivate http://tovra.localhost/newtab\nprivate https://p.test/\n");
}

// A lock that cannot be taken as our own file never lets the browser run
// unlocked: it says so and ends.
TEST(Process, ALockFileThatIsNotOursStopsTheStart) {
  std::string data = temp_dir("planted"), runtime = temp_dir("rt");
  const std::string elsewhere = temp_dir("target") + "/victim";
  ASSERT_EQ(symlink(elsewhere.c_str(), files::join(data, "instance.lock").c_str()), 0);
  EXPECT_EQ(run_tovra({"https://example.test/"}, data, runtime), 1);
  EXPECT_FALSE(files::exists(elsewhere));
  EXPECT_FALSE(files::exists(files::join(data, "settings.json")));
}

}  // namespace
}  // namespace tovra
