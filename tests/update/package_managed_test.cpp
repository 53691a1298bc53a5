#include "update/package_managed.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "update/update_fixture.h"

namespace tovra::update {
namespace {

TEST(PackageManaged, UnderUsrOrInAFolderTheUserCannotWrite) {
  const struct {
    const char* exe;
    bool dir_writable;
    bool want;
  } cases[] = {
      {"/usr/lib/tovra/tovra", true, true},  // root may write there; dpkg still owns it
      {"/usr/bin/tovra", false, true},
      {"/usr/local/lib/tovra/tovra", true, true},
      {"/usrx/tovra", true, false},
      {"/home/u/.local/opt/tovra/tovra", true, false},
      {"/opt/tovra/tovra", false, true},
      {"/tovra", false, true},
      {"", false, false},  // unknown: the self-updater refuses on its own
  };
  for (const auto& c : cases) {
    std::string asked;
    const bool got = package_managed_exe(c.exe, [&](const std::string& dir) {
      asked = dir;
      return c.dir_writable;
    });
    EXPECT_EQ(got, c.want) << c.exe;
    if (std::string_view(c.exe) == "/opt/tovra/tovra") EXPECT_EQ(asked, "/opt/tovra");
    if (std::string_view(c.exe) == "/tovra") EXPECT_EQ(asked, "/");
  }
  testing::ScratchDir dir;
  EXPECT_FALSE(package_managed_exe(dir / "tovra"));  // a folder of our own
  EXPECT_TRUE(package_managed_exe("/usr/lib/tovra/tovra"));
}

// What an earlier copy downloaded stays where it is: the package manager's
// file is never swapped, and nothing offers a restart to update.
TEST(PackageManaged, TheSystemUpdaterNeverInstallsWhatIsStaged) {
  testing::ScratchDir dir;
  const std::string staged = dir / "update/tovra-9.9.9", pending = dir / "update/pending.json";
  files::make_dirs(dir / "update");
  ASSERT_TRUE(files::write(staged, testing::exe_bytes('n')).is_ok());
  ASSERT_TRUE(files::write(pending, R"({"version":"9.9.9"})").is_ok());
  SystemManagedUpdater u;
  EXPECT_FALSE(u.available());
  EXPECT_FALSE(u.install_pending(dir.path()));
  u.check_now();
  EXPECT_EQ(u.status().state, kSystemManagedState);
  EXPECT_FALSE(u.ready_version());
  EXPECT_TRUE(u.apply().is_unavailable());
  EXPECT_TRUE(files::exists(staged));
  EXPECT_TRUE(files::exists(pending));
}

}  // namespace
}  // namespace tovra::update
