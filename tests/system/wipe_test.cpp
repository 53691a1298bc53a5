#include "system/wipe.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/system_fixture.h"

namespace tovra {
namespace {

using testing::exists_nofollow;
using testing::files_under;
using testing::TempTree;

// A data directory with a profile holding every wiped entry (folders with
// content, files, journals) beside what must stay.
void fill_profile(const TempTree& t) {
  for (std::string_view e : kWipeEntries) {
    const std::string name(e);
    if (name.find('-') != std::string::npos || name == "Cookies" || name == "History" ||
        name == "Favicons" || name == "Web Data" || name == "Visited Links" || name == "MediaDeviceSalts")
      t.put("data/profile/" + name, "site data");
    else
      t.put("data/profile/" + name + "/sub/leaf", "site data");
  }
  // The engine's per-site salts of media device ids: ids must not outlive a clear.
  t.put("data/profile/MediaDeviceSalts", "salts");
  t.put("data/profile/MediaDeviceSalts-journal", "salts");
  t.put("data/profile/user_prefs.json", "{}");
  t.put("data/profile/Extension State/x", "kept");
  for (const char* own : {"settings.json", "history.json", "bookmarks.json", "session.json", "vault.key"})
    t.put(std::string("data/") + own, own);
}

const std::set<std::string> kKept = {"profile/user_prefs.json", "profile/Extension State/x",
                                     "settings.json", "history.json", "bookmarks.json",
                                     "session.json", "vault.key"};

TEST(WipePass, DeletesTheListedEntriesOnlyAndNeverFollowsLinks) {
  TempTree t;
  fill_profile(t);
  // Links to the outside, as an entry and inside an entry's folder.
  t.put("outside/precious", "mine");
  auto link = [&](const char* target, const char* at) {
    std::filesystem::remove_all(t.at(at));
    ASSERT_EQ(::symlink(t.at(target).c_str(), t.at(at).c_str()), 0) << at;
  };
  link("outside", "data/profile/Local Storage");
  link("outside", "data/profile/IndexedDB/sub/link");
  link("outside/precious", "data/profile/Cookies-journal");

  auto left = wipe_pass(t.at("data/profile"), engine_wipe_entries());
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(files_under(t.at("data")), kKept);
  EXPECT_EQ(files::read(t.at("outside/precious")).value_or(""), "mine");
}

TEST(WipePass, RefusesAProfileThatIsALinkAndNamesThatLeaveIt) {
  TempTree t;
  t.put("elsewhere/Cookies", "not ours");
  t.put("elsewhere/inner/Cookies", "not ours");
  files::make_dirs(t.at("data"));
  ASSERT_EQ(::symlink(t.at("elsewhere").c_str(), t.at("data/profile").c_str()), 0);
  EXPECT_EQ(wipe_pass(t.at("data/profile"), {"Cookies"}), std::vector<std::string>{"Cookies"});
  EXPECT_TRUE(files::exists(t.at("elsewhere/Cookies")));

  t.put("data2/profile/x", "");
  t.put("data2/settings.json", "kept");
  for (const char* bad : {"../settings.json", "/etc/passwd", "a/../../settings.json", ".", ""})
    EXPECT_TRUE(wipe_pass(t.at("data2/profile"), {bad}).empty()) << bad;
  EXPECT_TRUE(files::exists(t.at("data2/settings.json")));
  // A missing profile leaves nothing to do.
  EXPECT_TRUE(wipe_pass(t.at("none/profile"), {"Cookies"}).empty());
}

struct FakeTime {
  std::vector<std::string> log;
  int passes = 0;
  std::vector<std::string> locked;  // what every pass reports as left
  bool lock_refused = false;        // someone else keeps the data folder's lock
  WipeHooks hooks() {
    WipeHooks h;
    h.wait_for_exit = [this](std::uint32_t pid, std::chrono::milliseconds ms) {
      log.push_back("wait " + std::to_string(pid) + " " + std::to_string(ms.count()));
    };
    h.sleep = [this](std::chrono::milliseconds ms) { log.push_back("sleep " + std::to_string(ms.count())); };
    h.pass = [this](const std::string& profile, const std::vector<std::string>& entries) {
      ++passes;
      log.push_back("pass");
      auto left = wipe_pass(profile, entries);
      left.insert(left.end(), locked.begin(), locked.end());
      return left;
    };
    h.lock = [this](std::chrono::milliseconds ms) -> Result<FolderHold> {
      log.push_back("lock " + std::to_string(ms.count()));
      if (lock_refused) return Status::unavailable("instance.lock stayed locked by another process");
      return FolderHold(static_cast<void*>(this), [this](void*) { log.push_back("unlock"); });
    };
    return h;
  }
};

// The lock is taken after the ending browser is gone and before anything is
// deleted, and let go only after the last pass.
TEST(RunWipe, WaitsForTheBrowserLocksSettlesThenRetriesWhatStaysInUse) {
  {
    TempTree t;
    fill_profile(t);
    FakeTime ft;
    EXPECT_TRUE(run_wipe(t.at("data/profile"), engine_wipe_entries(), 4242, ft.hooks()).is_ok());
    EXPECT_EQ(ft.log, (std::vector<std::string>{"wait 4242 30000", "lock 5000", "sleep 1500", "pass", "unlock"}));
    EXPECT_EQ(files_under(t.at("data")), kKept);
  }
  {
    // One entry stays in use: the others go in the first pass, then 12 passes in all.
    TempTree t;
    fill_profile(t);
    FakeTime ft;
    ft.locked = {"Cookies"};
    Status s = run_wipe(t.at("data/profile"), engine_wipe_entries(), 7, ft.hooks());
    EXPECT_TRUE(s.is_unavailable());
    EXPECT_NE(s.message().find("Cookies"), std::string::npos);
    EXPECT_EQ(ft.passes, kWipeMaxPasses);
    std::vector<std::string> want = {"wait 7 30000", "lock 5000", "sleep 1500", "pass"};
    for (int i = 1; i < kWipeMaxPasses; ++i) {
      want.push_back("sleep 500");
      want.push_back("pass");
    }
    want.push_back("unlock");
    EXPECT_EQ(ft.log, want);
    EXPECT_EQ(files_under(t.at("data")), kKept);
  }
  {
    TempTree t;
    FakeTime ft;
    EXPECT_TRUE(run_wipe(t.at("data/profile"), engine_wipe_entries(), 7, ft.hooks()).is_not_found());
    EXPECT_EQ(ft.passes, 0);
  }
}

// A browser started again holds the lock, or there is no way to lock: the
// wipe deletes nothing rather than pull files from under it.
TEST(RunWipe, DeletesNothingWithoutTheLock) {
  for (bool no_lock_at_all : {false, true}) {
    SCOPED_TRACE(no_lock_at_all ? "no lock hook" : "lock refused");
    TempTree t;
    fill_profile(t);
    const auto before = files_under(t.at("data"));
    FakeTime ft;
    ft.lock_refused = true;
    WipeHooks h = ft.hooks();
    if (no_lock_at_all) h.lock = nullptr;
    Status s = run_wipe(t.at("data/profile"), engine_wipe_entries(), 7, h);
    EXPECT_TRUE(s.is_unavailable()) << s.to_string();
    EXPECT_EQ(ft.passes, 0);
    EXPECT_EQ(files_under(t.at("data")), before);
  }
  // The real hooks without a locker have no lock either.
  EXPECT_FALSE(real_wipe_hooks({}, "/d").lock);
}

TEST(RunWipe, WaitForExitReturnsForAGoneProcessAndWaitsForALiveOne) {
  WipeHooks real = real_wipe_hooks({}, "");
  const pid_t child = ::fork();
  if (child == 0) {
    ::usleep(300'000);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  auto t0 = std::chrono::steady_clock::now();
  real.wait_for_exit(static_cast<std::uint32_t>(child), std::chrono::milliseconds(10'000));
  const auto waited = std::chrono::steady_clock::now() - t0;
  int st = 0;
  ::waitpid(child, &st, 0);
  // It returned because the child ended (a zombie counts as ended), not at once
  // and not by timeout.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::milliseconds(9'000));
  t0 = std::chrono::steady_clock::now();
  real.wait_for_exit(static_cast<std::uint32_t>(child), std::chrono::milliseconds(10'000));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(9'000));
}

// The lock file the wipe takes (the browser's own, made when missing) beside
// what stays.
std::set<std::string> kept_and_lock() {
  std::set<std::string> s = kKept;
  s.insert("instance.lock");
  return s;
}

// The real program in wipe mode: a process id that no longer exists starts
// the wipe at once; without a process id nothing is deleted.
TEST(WipeMode, TheProgramsOwnSwitch) {
  for (bool with_pid : {true, false}) {
    TempTree t;
    fill_profile(t);
    const auto before = files_under(t.at("data"));
    std::vector<std::string> args = {TOVRA_BINARY, "--wipe", t.at("data")};
    if (with_pid) args.push_back("4000000000");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(files_under(t.at("data")), with_pid ? kept_and_lock() : before) << with_pid;
  }
}

// The browser that is ending holds the data folder's lock until it exits; a
// start right after must not find the folder free while the wipe deletes.
// Whenever this test holds the lock (as a new start would), the profile must
// not change under it.
TEST(WipeMode, HoldsTheDataFolderLockWhileItDeletes) {
  TempTree t;
  fill_profile(t);
  const std::string lock = t.at("data/instance.lock");
  auto take = [&](bool wait) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    for (int i = 0; fd >= 0 && i < (wait ? 400 : 1); ++i) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      ::usleep(50'000);
    }
    if (fd >= 0) ::close(fd);
    return -1;
  };
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t browser = ::fork();  // the ending browser, holding the lock
  if (browser == 0) {
    const int fd = take(false);
    (void)!::write(ready[1], fd >= 0 ? "L" : "F", 1);
    ::usleep(300'000);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  std::string dir = t.at("data"), pid = std::to_string(browser);
  const pid_t wipe = ::fork();
  if (wipe == 0) {
    ::execl(TOVRA_BINARY, TOVRA_BINARY, "--wipe", dir.c_str(), pid.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(wipe, 0);
  ::waitpid(browser, nullptr, 0);
  ::usleep(300'000);  // the wipe, told at once by the kernel, gets there first

  const int fd = take(true);
  ASSERT_GE(fd, 0);
  const auto when_locked = files_under(dir);
  int st = 0;
  ASSERT_EQ(::waitpid(wipe, &st, 0), wipe);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(files_under(dir), when_locked) << "the wipe deleted while another process held the lock";
  // The wipe got there first: everything listed was gone before we had the lock.
  EXPECT_EQ(when_locked, kept_and_lock());
  ::close(fd);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(WipeMode, CommandLine) {
  EXPECT_EQ(wipe_command("/opt/my tovra/tovra", "/home/u/.local/share/Tovra", 1234),
            (Command{"/opt/my tovra/tovra", {"--wipe", "/home/u/.local/share/Tovra", "1234"}, {}}));
}

}  // namespace
}  // namespace tovra
