#include "platform/linux/instance_linux.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/files.h"

namespace tovra {
namespace {

TEST(InstanceLock, SecondAcquireFailsAndRaiseReachesTheHolder) {
  std::string base = files::temp_dir() + "/tovra-inst-XXXXXX";
  std::string dir = mkdtemp(base.data());
  const std::string lock = dir + "/a.lock", sock = dir + "/a.sock";
  bool failed = true;
  auto first = linux_platform::InstanceLock::acquire(lock, sock, &failed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(failed);
  std::atomic<int> raised{0};
  first->set_raise_handler([&] { raised++; });

  // flock is per open file description, so a second open in this process is refused too.
  auto second = linux_platform::InstanceLock::acquire(lock, sock, &failed);
  EXPECT_FALSE(second);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(linux_platform::ask_to_raise(sock));
  for (int i = 0; i < 200 && raised == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(raised.load(), 1);

  // Another data directory is another browser.
  auto other = linux_platform::InstanceLock::acquire(dir + "/b.lock", dir + "/b.sock", &failed);
  EXPECT_TRUE(other);

  first.reset();
  EXPECT_FALSE(linux_platform::ask_to_raise(sock));
  EXPECT_TRUE(linux_platform::InstanceLock::acquire(lock, sock, &failed));
}

TEST(InstanceLock, APlantedLinkIsNotFollowedAndReportsFailure) {
  std::string base = files::temp_dir() + "/tovra-inst-XXXXXX";
  std::string dir = mkdtemp(base.data());
  ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/a.lock").c_str()), 0);
  bool failed = false;
  EXPECT_FALSE(linux_platform::InstanceLock::acquire(dir + "/a.lock", dir + "/a.sock", &failed));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(files::exists(dir + "/target"));
}

TEST(RaiseSocket, RuntimeFolderElseTheDataFolderNeverTheSharedTemporaryFolder) {
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(linux_platform::raise_socket_path("/d", "0123456789abcdef"), "/run/user/1000/Tovra-0123456789abcdef.sock");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(linux_platform::raise_socket_path("/d", "0123456789abcdef"), "/d/instance.sock");
}

TEST(WaitForProcess, ReturnsAtOnceForMissingProcessAndWhenChildEnds) {
  auto t0 = std::chrono::steady_clock::now();
  linux_platform::wait_for_process(4000000000u, 15'000);  // no such pid
  pid_t child = fork();
  if (child == 0) {
    usleep(100'000);
    _exit(0);
  }
  linux_platform::wait_for_process(static_cast<std::uint32_t>(child), 15'000);
  waitpid(child, nullptr, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

}  // namespace
}  // namespace tovra
