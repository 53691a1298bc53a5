// A download's name and file: whatever a server suggests, the bytes land in
// one plain, new, non-executable file inside the download folder.
#include "core/download_target.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "core/files.h"
#include "core/private_files.h"

namespace tovra::downloads {
namespace {

using namespace std::string_literals;

TEST(SafeFileName, HostileSuggestionsBecomeOnePlainName) {
  const std::string rtl = "evil\xE2\x80\xAEtxt.exe";  // U+202E shows it as "evilexe.txt"
  struct Case {
    std::string in, out;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../x", "x"},
      {"../../.config/autostart/poc.desktop", "poc.desktop.txt"},
      {"/etc/x", "x"},
      {"..\\x", "x"},
      {"a/b", "b"},
      {"dir/", "dir"},
      {".bashrc", "_bashrc"},
      {"..hidden.txt", "__hidden.txt"},
      {"%2e%2e%2fx", "%2e%2e%2fx"},  // never decoded into a path
      {"a\0b.txt"s, "a_b.txt"},
      {"line\nbreak.txt", "line_break.txt"},
      {rtl, "evil_txt.exe"},
      {"bad\xFF\xC0.bin", "bad__.bin"},
      {"\xE0\x80\xAF.txt", "___.txt"},  // an overlong "/"
      {"name. . ", "name"},
      {"  padded.txt", "padded.txt"},
      {"Launcher.DESKTOP", "Launcher.DESKTOP.txt"},
      {"folder.directory", "folder.directory.txt"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"a/..", "download"},
      {"///", "download"},
      {" . ", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
}

TEST(SafeFileName, LongNamesAreCutOnACharacterAndKeepTheirExtension) {
  const std::string cut = safe_file_name(std::string(10000, 'a') + ".tar.gz");
  EXPECT_EQ(cut.size(), kMaxNameBytes);
  EXPECT_EQ(cut.substr(cut.size() - 3), ".gz");
  // Two-byte characters: the cut never leaves half of one.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA6";  // "æ"
  const std::string cut_wide = safe_file_name(wide + ".txt");
  EXPECT_LE(cut_wide.size(), kMaxNameBytes);
  EXPECT_EQ(safe_file_name(cut_wide), cut_wide) << "the cut is valid UTF-8";
  EXPECT_EQ(cut_wide.substr(cut_wide.size() - 4), ".txt");
}

class ReserveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = files::temp_dir() + "/tovra-dl-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    folder_ = root_ + "/Downloads";
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  }
  void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0); }

  std::set<std::string> names(const std::string& dir) const {
    std::set<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    for (dirent* e; d && (e = ::readdir(d));)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    if (d) ::closedir(d);
    return out;
  }

  std::string root_, folder_;
};

TEST_F(ReserveTest, MakesNewEmptyFilesInsideTheFolderWithoutExecuteBits) {
  const auto a = reserve(folder_, "file.tar.gz");
  const auto b = reserve(folder_, "file.tar.gz");
  const auto c = reserve(folder_, "file.tar.gz");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(*a, files::canonical(folder_) + "/file.tar.gz");
  EXPECT_EQ(*b, files::canonical(folder_) + "/file.tar (2).gz");
  EXPECT_EQ(*c, files::canonical(folder_) + "/file.tar (3).gz");
  struct stat st {};
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(ReserveTest, PlantedLinksAreNeverFollowed) {
  const std::string victim = root_ + "/victim";
  ASSERT_TRUE(files::write(victim, "keep").is_ok());
  ASSERT_EQ(::symlink(victim.c_str(), (folder_ + "/x.txt").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (folder_ + "/y.txt.download").c_str()), 0);
  const auto x = reserve(folder_, "x.txt");
  const auto y = reserve(folder_, "y.txt");
  ASSERT_TRUE(x && y);
  EXPECT_EQ(*x, files::canonical(folder_) + "/x (2).txt");
  EXPECT_EQ(*y, files::canonical(folder_) + "/y (2).txt");
  EXPECT_EQ(files::read(victim), "keep");
  EXPECT_EQ(names(root_), (std::set<std::string>{"Downloads", "victim"}));
  // A folder that is itself a link resolves to where it points, and the file
  // is made there, inside the real folder.
  ASSERT_EQ(::symlink(folder_.c_str(), (root_ + "/Linked").c_str()), 0);
  const auto z = reserve(root_ + "/Linked", "z.txt");
  ASSERT_TRUE(z);
  EXPECT_EQ(*z, files::canonical(folder_) + "/z.txt");
  EXPECT_FALSE(reserve(folder_, "../z.txt"));
  EXPECT_FALSE(reserve(root_ + "/missing", "z.txt"));
}

TEST_F(ReserveTest, FinishedFilesLoseExecuteBitsAndUnfinishedReservationsGo) {
  const auto a = reserve(folder_, "run.sh");
  ASSERT_TRUE(a);
  ASSERT_TRUE(files::write(*a, "#!/bin/sh\n").is_ok());
  ASSERT_EQ(::chmod(a->c_str(), 0755), 0);
  ASSERT_TRUE(make_plain(*a).is_ok());
  struct stat st {};
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  const std::string link = folder_ + "/link";
  ASSERT_EQ(::symlink(a->c_str(), link.c_str()), 0);
  EXPECT_FALSE(make_plain(link).is_ok());

  release(*a);  // has content: kept
  EXPECT_TRUE(files::exists(*a));
  const auto empty = reserve(folder_, "never.bin");
  ASSERT_TRUE(empty);
  release(*empty);
  EXPECT_FALSE(files::exists(*empty));
}

}  // namespace
}  // namespace tovra::downloads
