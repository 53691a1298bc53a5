// A browser updates itself through update_install: an older build in a
// scratch folder checks a loopback update server, downloads the newer build,
// swaps it in and starts it; the new process was handed the old one's id,
// opens its window and removes the old copy on its way up.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "e2e/harness.h"
#include "update_fixture.h"

namespace tovra::update {
namespace {

namespace fs = std::filesystem;
using e2e::Browser;
using e2e::HttpResponse;
using e2e::HttpServer;
using e2e::TempDir;
using e2e::XServer;

// The one process other than `not_pid` whose executable is `exe`.
pid_t process_running(const std::string& exe, pid_t not_pid) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) == exe) {
      const pid_t pid = std::atoi(name.c_str());
      if (pid != not_pid) return pid;
    }
  }
  return -1;
}

std::string environ_value(pid_t pid, const std::string& name) {
  std::string env = files::read("/proc/" + std::to_string(pid) + "/environ").value_or("");
  const std::string key = name + "=";
  for (std::size_t at = 0; at < env.size();) {
    const std::size_t end = env.find('\0', at);
    const std::string entry = env.substr(at, end - at);
    if (entry.rfind(key, 0) == 0) return entry.substr(key.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

int count(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const auto& l : lines) n += l == line;
  return n;
}

class SwapE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // The started copy outlives the old browser; as its subreaper this test
    // can reap it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ASSERT_TRUE(x.ok());
    exe = dir.sub("bin") + "/tovra";
    fs::copy_file(TOVRA_SWAP_OLD, exe);
    fs::permissions(exe, fs::perms(0755));
    old_bytes = files::read(exe).value_or("");
    ::setenv("TOVRA_E2E_BINARY", exe.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TOVRA_E2E_BINARY");
    if (started > 0) {
      ::kill(started, SIGKILL);
      ::waitpid(started, nullptr, 0);
    }
  }
  // The old browser checks at once and asks to install every 0.7 s until a
  // check has made an update ready.
  std::map<std::string, std::string> env() const {
    std::string keys = "update";
    for (int i = 0; i < 60; ++i) keys += ",update";
    return {{"TOVRA_UPDATE_BASE", http.url("")}, {"TOVRA_UPDATE_DELAY", "0"}, {"TOVRA_TEST_KEYS", keys},
            {"TOVRA_TEST_KEYS_DELAY", "3"}};
  }

  XServer x;
  TempDir dir;
  HttpServer http;
  std::string exe, old_bytes;
  pid_t started = -1;
};

TEST_F(SwapE2E, OlderBuildUpdatesToTheNewBuildAndTheNewOneTakesOver) {
  // Updates are shipped without debug information; this build carries it,
  // so what is served is the same program with it taken out.
  const std::string stripped = dir.path() + "/tovra-next";
  const std::string strip = std::string("objcopy --strip-debug '") + TOVRA_E2E_BINARY + "' '" + stripped + "'";
  ASSERT_EQ(std::system(strip.c_str()), 0) << strip;
  const std::string next = files::read(stripped).value_or("");
  ASSERT_GT(next.size(), 100000u);
  ASSERT_LE(next.size(), kMaxExeBytes) << "the build is too large to serve as an update";
  http.route("/latest.json", {200, "application/json", testing::manifest_for(next, TOVRA_NEW_VERSION, "e2e"), {}});
  http.route("/download/tovra", {200, "application/octet-stream", next, {}});

  Browser old(x, dir, env());
  auto code = old.wait_exit(std::chrono::seconds(90));
  ASSERT_EQ(code, 0) << old.output() << e2e::dump(http);
  EXPECT_TRUE(http.saw("/download/tovra"));

  // The swap: the new build under the old name, the old one beside it
  // until the new process starts.
  EXPECT_TRUE(files::read(exe).value_or("") == next);
  EXPECT_FALSE(files::exists(old.data_dir() + "/update/pending.json"));
  EXPECT_TRUE(files::exists(old.data_dir() + "/update/tovra-" TOVRA_NEW_VERSION));

  // The new process: started with the old one's id, up with its window, the
  // old copy gone.
  ASSERT_TRUE(e2e::eventually([&] { return (started = process_running(exe, old.pid())) > 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(environ_value(started, "TOVRA_WAIT_PID"), std::to_string(old.pid()));
  EXPECT_TRUE(e2e::eventually([&] { return count(old.trace(), "window + ui ready") == 2; }, std::chrono::seconds(60)))
      << ::testing::PrintToString(old.trace());
  EXPECT_FALSE(files::exists(exe + ".old"));
  // The new build's own check finds nothing it accepts (the tests' key is
  // not its key) and it keeps running.
  EXPECT_EQ(::waitpid(started, nullptr, WNOHANG), 0);
}

TEST_F(SwapE2E, NewBuildThatWillNotStartLeavesTheOldOneRunningUnderItsName) {
  const std::string junk(200000, '\x7f');  // passes the checks, but is no program
  http.route("/latest.json", {200, "application/json", testing::manifest_for(junk, TOVRA_NEW_VERSION), {}});
  http.route("/download/tovra", {200, "application/octet-stream", junk, {}});

  Browser old(x, dir, env());
  const std::string failure =
      "update: I/O error: the new version would not start, kept the old one: Exec format error";
  EXPECT_TRUE(old.wait_trace_line(failure, std::chrono::seconds(60))) << ::testing::PrintToString(old.trace());
  EXPECT_TRUE(old.running());
  EXPECT_TRUE(files::read(exe).value_or("") == old_bytes);
  EXPECT_FALSE(files::exists(exe + ".old"));
  // Still staged for another try.
  EXPECT_TRUE(files::exists(old.data_dir() + "/update/pending.json"));
}

}  // namespace
}  // namespace tovra::update
