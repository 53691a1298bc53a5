// Writing into the shared temporary folder: a name another user planted
// there (a link, a hard link, a folder) is never written through.
#include "core/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/files.h"

namespace tovra {
namespace {

std::string make_dir() {
  std::string tmpl = files::temp_dir() + "/tovra-private-XXXXXX";
  EXPECT_NE(::mkdtemp(tmpl.data()), nullptr);
  return tmpl;
}

TEST(AppendPrivate, CreatesAFileOnlyThisUserReadsAndAppends) {
  const std::string dir = make_dir();
  const std::string path = dir + "/trace.txt";
  ASSERT_TRUE(files::append_private(path, "one\n").is_ok());
  ASSERT_TRUE(files::append_private(path, "two\n").is_ok());
  EXPECT_EQ(files::read(path), "one\ntwo\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AppendPrivate, PlantedNamesAreRefusedAndTheirTargetsUntouched) {
  const std::string dir = make_dir();
  const std::string victim = dir + "/victim";
  ASSERT_TRUE(files::write(victim, "keep").is_ok());
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/link").c_str()), 0);
  ASSERT_EQ(::link(victim.c_str(), (dir + "/hard").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
  for (const char* name : {"/link", "/hard", "/folder"})
    EXPECT_FALSE(files::append_private(dir + name, "x").is_ok()) << name;
  EXPECT_EQ(files::read(victim), "keep");
}

TEST(WritePrivate, ReplacesAFileWholeReadableOnlyByThisUser) {
  const std::string dir = make_dir();
  const std::string path = dir + "/out.csv";
  ASSERT_TRUE(files::write(path, "an older, longer text").is_ok());
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(files::write_private(path, "new").is_ok());
  EXPECT_EQ(files::read(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing file's looser mode is not kept";
  ASSERT_TRUE(files::write_private(dir + "/fresh.csv", "").is_ok());
  EXPECT_EQ(files::read(dir + "/fresh.csv"), "");
}

TEST(WritePrivate, APlantedLinkOrFolderIsRefusedAndNothingIsLeftBehind) {
  const std::string dir = make_dir();
  const std::string victim = dir + "/victim";
  ASSERT_TRUE(files::write(victim, "keep").is_ok());
  ASSERT_EQ(::symlink(victim.c_str(), (dir + "/link.csv").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/none").c_str(), (dir + "/dangling.csv").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/folder").c_str(), 0700), 0);
  for (const char* name : {"/link.csv", "/dangling.csv", "/folder", "/no/such/dir.csv"})
    EXPECT_FALSE(files::write_private(dir + name, "secret").is_ok()) << name;
  EXPECT_EQ(files::read(victim), "keep");
  EXPECT_FALSE(files::exists(dir + "/none")) << "a dangling link's target is not made";
  std::size_t names = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names += !e.path().empty();
  EXPECT_EQ(names, 4u) << "no temporary file stays";
}

TEST(MakePrivateDir, CreatesOrAcceptsOnlyAFolderOfOurOwn) {
  const std::string dir = make_dir();
  ASSERT_TRUE(files::make_private_dir(dir + "/d").is_ok());
  struct stat st {};
  ASSERT_EQ(::lstat((dir + "/d").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(files::make_private_dir(dir + "/d").is_ok());
  ASSERT_EQ(::chmod((dir + "/d").c_str(), 0770), 0);
  EXPECT_FALSE(files::make_private_dir(dir + "/d").is_ok());
  ASSERT_EQ(::symlink(dir.c_str(), (dir + "/l").c_str()), 0);
  EXPECT_FALSE(files::make_private_dir(dir + "/l").is_ok());
  ASSERT_TRUE(files::write(dir + "/f", "").is_ok());
  EXPECT_FALSE(files::make_private_dir(dir + "/f").is_ok());
}

TEST(Canonical, SpellingsOfOneFolderAgree) {
  const std::string dir = make_dir();
  ASSERT_EQ(::symlink(dir.c_str(), (dir + "-link").c_str()), 0);
  const std::string c = files::canonical(dir);
  EXPECT_EQ(files::canonical(dir + "/"), c);
  EXPECT_EQ(files::canonical(dir + "/./"), c);
  EXPECT_EQ(files::canonical(dir + "-link"), c);
  EXPECT_EQ(files::canonical("/no/such/folder"), "/no/such/folder");
  ::unlink((dir + "-link").c_str());
}

}  // namespace
}  // namespace tovra
