// The data folder's lock as a start and the clear-on-exit wipe share it: the
// start's decision against fakes, the lock between real processes, and the
// real program meeting a lock held by something that is not a browser.
#include "platform/linux/instance_linux.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"

namespace tovra {
namespace {

using linux_platform::FolderLock;
using linux_platform::StartLock;
using linux_platform::StartLockSteps;
using std::chrono::milliseconds;

std::string temp_dir() {
  const char* base = std::getenv("TOVRA_TEST_TMP");
  std::string root = base && *base ? base : files::temp_dir();
  files::make_dirs(root);
  std::string tmpl = files::join(root, "lock-XXXXXX");
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

struct TempDir {
  std::string path = temp_dir();
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// An exclusive flock on `path` through a descriptor of its own, as another
// process (or the wipe) holds it; -1 when it is held already.
int flock_fd(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// --- The start's decision, against a scripted lock, socket and clock. ---

struct FakeGuard final : InstanceGuard {
  void set_raise_handler(std::function<void()>) override {}
};

struct Script {
  // Per attempt: whether the lock is free; whether the holder answers.
  std::function<bool(int attempt)> lock_free;
  std::function<bool(int attempt)> answers;
  bool lock_file_bad = false;

  int attempts = 0, asks = 0;
  milliseconds slept{0};
  std::chrono::steady_clock::time_point t0{};

  StartLockSteps steps() {
    StartLockSteps s;
    s.try_lock = [this](bool* failed) -> std::unique_ptr<InstanceGuard> {
      const int a = attempts++;
      *failed = lock_file_bad;
      if (lock_file_bad || !lock_free(a)) return nullptr;
      return std::make_unique<FakeGuard>();
    };
    s.ask_to_raise = [this] { return answers(asks++); };
    s.sleep = [this](milliseconds ms) { slept += ms; };
    s.now = [this] { return t0 + slept; };
    return s;
  }
};

TEST(StartLock, DecidesBetweenBrowserSecondStartWaitAndGivingUp) {
  using K = StartLock::Kind;
  const milliseconds wait{1'000};
  const int polls = static_cast<int>(wait / linux_platform::kStartLockPoll);
  struct Case {
    const char* name;
    std::function<bool(int)> lock_free, answers;
    bool bad;
    K kind;
    int attempts, asks;
  } cases[] = {
      {"free lock: the browser, nobody asked", [](int) { return true; }, [](int) { return false; }, false,
       K::kBrowser, 1, 0},
      {"lock file not ours: never unlocked", [](int) { return true; }, [](int) { return true; }, true,
       K::kLockFailed, 1, 0},
      {"a browser answers: second start", [](int) { return false; }, [](int) { return true; }, false,
       K::kOtherBrowser, 1, 1},
      {"a silent holder lets go: the browser after it", [](int a) { return a == 3; }, [](int) { return false; },
       false, K::kBrowser, 4, 3},
      {"a browser still starting answers late", [](int) { return false; }, [](int a) { return a == 2; }, false,
       K::kOtherBrowser, 3, 3},
      {"a silent holder for the whole wait: give up", [](int) { return false; }, [](int) { return false; },
       false, K::kGaveUp, polls + 1, polls + 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script s{c.lock_free, c.answers, c.bad};
    StartLock got = linux_platform::take_start_lock(s.steps(), wait);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.guard != nullptr, c.kind == K::kBrowser);
    EXPECT_EQ(s.attempts, c.attempts);
    EXPECT_EQ(s.asks, c.asks);
    EXPECT_LE(s.slept, wait);  // the wait is bounded
  }
}

// --- The lock between real processes. ---

TEST(FolderLock, WaitsForTheHolderThenExcludesEveryOtherProcess) {
  TempDir dir;
  const std::string lock = dir.path + "/instance.lock";
  int holding[2], released[2];
  ASSERT_EQ(::pipe(holding), 0);
  ASSERT_EQ(::pipe2(released, O_NONBLOCK), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = flock_fd(lock);
    (void)!::write(holding[1], fd >= 0 ? "L" : "F", 1);
    ::usleep(300'000);
    (void)!::write(released[1], "R", 1);  // the lock goes with the process, after this
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(holding[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');

  auto busy = FolderLock::take(lock, milliseconds(0));
  EXPECT_TRUE(busy.status().is_unavailable()) << busy.status().to_string();
  auto held = FolderLock::take(lock, milliseconds(20'000));
  ASSERT_TRUE(held.is_ok()) << held.status().to_string();
  EXPECT_EQ(::read(released[0], &c, 1), 1) << "taken before the holder let go";
  ::waitpid(holder, nullptr, 0);

  // Held: no other process (nor another descriptor here) gets it.
  const pid_t other = ::fork();
  if (other == 0) ::_exit(flock_fd(lock) >= 0 ? 1 : 0);
  int st = 0;
  ASSERT_EQ(::waitpid(other, &st, 0), other);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "another process took a held lock";
  EXPECT_FALSE(FolderLock::take(lock, milliseconds(0)).is_ok());

  held.value().reset();
  EXPECT_TRUE(FolderLock::take(lock, milliseconds(0)).is_ok());
  for (int fd : {holding[0], holding[1], released[0], released[1]}) ::close(fd);
}

TEST(FolderLock, NeverInheritedByAChildProgram) {
  TempDir dir;
  const std::string lock = dir.path + "/instance.lock";
  auto held = FolderLock::take(lock, milliseconds(0));
  ASSERT_TRUE(held.is_ok());
  // A program started while the lock is held outlives our hold on it.
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ::usleep(100'000);  // let it reach exec
  held.value().reset();
  EXPECT_TRUE(FolderLock::take(lock, milliseconds(0)).is_ok()) << "the child kept the lock";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST(FolderLock, RefusesWhatIsNotOurOwnRegularFile) {
  TempDir dir;
  files::make_dirs(dir.path + "/folder");
  ASSERT_EQ(::mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir.path + "/target").c_str(), (dir.path + "/link").c_str()), 0);
  for (const char* name : {"link", "folder", "fifo", "missing-folder/instance.lock"}) {
    auto got = FolderLock::take(dir.path + "/" + name, milliseconds(0));
    EXPECT_TRUE(got.status().is_io_error()) << name << ": " << got.status().to_string();
  }
  EXPECT_FALSE(files::exists(dir.path + "/target"));  // the link was not followed
}

// --- The real program meeting a silent holder. ---

// A start that finds the lock held by a process that does not answer on the
// raise socket (a clear-on-exit wipe) waits instead of giving its address to
// nobody; once a browser answers there, it hands the address over as a second
// start does.
TEST(StartProcess, WaitsWhileTheHolderIsSilentThenHandsOverToTheBrowser) {
  TempDir dir, home;
  const std::string data = dir.path;
  const int wipe = flock_fd(data + "/instance.lock");
  ASSERT_GE(wipe, 0);

  const pid_t start = ::fork();
  if (start == 0) {
    ::setenv("TOVRA_DATA", data.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");  // the raise socket is then <data>/instance.sock
    ::setenv("HOME", home.path.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path + "/config").c_str(), 1);
    for (const char* n : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) ::unsetenv(n);
    ::alarm(90);  // beyond the start's own bound
    ::execl(TOVRA_BINARY, TOVRA_BINARY, "https://late.test/", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(start, 0);
  ::usleep(700'000);
  int st = 0;
  const pid_t ended = ::waitpid(start, &st, WNOHANG);
  EXPECT_EQ(ended, 0) << "the start did not wait for the silent holder (exit "
                      << (ended > 0 && WIFEXITED(st) ? WEXITSTATUS(st) : -1) << ")";

  // A browser's raise socket appears: the waiting start asks it.
  const int srv = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = data + "/instance.sock";
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(::bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(srv, 4), 0);
  pollfd p{srv, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 20'000), 1) << "the waiting start never asked the browser to raise";

  if (ended == 0) {
    ASSERT_EQ(::waitpid(start, &st, 0), start);
  }
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(files::read(data + "/open.queue").value_or(""), "https://late.test/\n");
  EXPECT_FALSE(files::exists(data + "/settings.json"));  // it never ran as the browser
  ::close(srv);
  ::close(wipe);
}

}  // namespace
}  // namespace tovra
