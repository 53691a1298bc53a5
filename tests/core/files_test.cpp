// Renames that never replace: moving a damaged file aside keeps every earlier
// copy, both with the kernel's no-replace rename and with the hard-link way
// taken on file systems that lack it.
#include "core/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tovra {
namespace {

using files::testing::NoReplaceMode;

class FilesTest : public ::testing::TestWithParam<NoReplaceMode> {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TOVRA_TEST_TMP");
    std::string root = base && *base ? base : files::temp_dir();
    files::make_dirs(root);
    std::string tmpl = files::join(root, "files-XXXXXX");
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    files::testing::set_no_replace_mode(GetParam());
  }
  void TearDown() override {
    files::testing::set_no_replace_mode(NoReplaceMode::kAuto);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return files::join(dir_, name); }
  void put(const std::string& name, std::string_view bytes) {
    ASSERT_TRUE(files::write(path(name), bytes).is_ok()) << name;
  }
  std::string bytes_of(const std::string& name) const {
    return files::read(path(name)).value_or("<missing>");
  }

  std::string dir_;
};

TEST_P(FilesTest, MoveAsideTakesTheFirstFreeNameAndKeepsEveryEarlierCopy) {
  put("history.json", "first");
  auto moved = files::move_aside(path("history.json"), "invalid");
  ASSERT_TRUE(moved.is_ok()) << moved.status().to_string();
  EXPECT_EQ(*moved, path("history.json.invalid"));
  EXPECT_FALSE(files::exists(path("history.json")));
  EXPECT_EQ(bytes_of("history.json.invalid"), "first");

  // ".1" is taken by a file and ".2" by a directory: the next copy goes to ".3".
  put("history.json", "second");
  put("history.json.invalid.1", "someone else's");
  ASSERT_TRUE(files::make_dirs(path("history.json.invalid.2")));
  moved = files::move_aside(path("history.json"), "invalid");
  ASSERT_TRUE(moved.is_ok()) << moved.status().to_string();
  EXPECT_EQ(*moved, path("history.json.invalid.3"));
  EXPECT_EQ(bytes_of("history.json.invalid"), "first");
  EXPECT_EQ(bytes_of("history.json.invalid.1"), "someone else's");
  EXPECT_TRUE(std::filesystem::is_directory(path("history.json.invalid.2")));
  EXPECT_EQ(bytes_of("history.json.invalid.3"), "second");

  EXPECT_TRUE(files::move_aside(path("history.json"), "invalid").status().is_not_found());
}

TEST_P(FilesTest, MoveAsideFailsWhenEveryNameIsTakenAndLeavesTheFile) {
  put("a.json", "kept");
  put("a.json.x", "0");
  for (int i = 1; i < files::kMaxAsideNames; ++i) put("a.json.x." + std::to_string(i), "n");
  auto moved = files::move_aside(path("a.json"), "x");
  EXPECT_TRUE(moved.status().is_io_error()) << moved.status().to_string();
  EXPECT_EQ(bytes_of("a.json"), "kept");
  EXPECT_EQ(bytes_of("a.json.x"), "0");
  EXPECT_EQ(bytes_of("a.json.x.999"), "n");
  EXPECT_FALSE(files::exists(path("a.json.x.1000")));
}

TEST_P(FilesTest, RenameNoReplaceLeavesBothWhenTheTargetExists) {
  put("from", "new");
  put("to", "old");
  Status s = files::rename_no_replace(path("from"), path("to"));
  EXPECT_TRUE(s.is_io_error()) << s.to_string();
  EXPECT_EQ(bytes_of("from"), "new");
  EXPECT_EQ(bytes_of("to"), "old");

  // A directory cannot be hard-linked; it still moves, and only to a free name.
  ASSERT_TRUE(files::make_dirs(path("dir/inner")));
  ASSERT_TRUE(files::make_dirs(path("taken")));
  EXPECT_FALSE(files::rename_no_replace(path("dir"), path("taken")).is_ok());
  EXPECT_TRUE(files::rename_no_replace(path("dir"), path("free")).is_ok());
  EXPECT_TRUE(std::filesystem::is_directory(path("free/inner")));
  EXPECT_TRUE(files::rename_no_replace(path("dir"), path("free2")).is_not_found());
}

TEST_P(FilesTest, WriteNewNeverReplacesAndLeavesNoTemporaryFile) {
  EXPECT_TRUE(files::write_new(path("vault.key"), "mine", path("vault.key.tmp")).is_ok());
  EXPECT_EQ(bytes_of("vault.key"), "mine");
  EXPECT_FALSE(files::write_new(path("vault.key"), "other", path("vault.key.tmp")).is_ok());
  EXPECT_EQ(bytes_of("vault.key"), "mine");
  EXPECT_FALSE(files::exists(path("vault.key.tmp")));
}

// Every finished save also syncs its folder; that folder must be found for a
// bare name in the working folder as well as for a full path.
TEST_P(FilesTest, SavesSyncTheirFolderForFullPathsAndBareNames) {
  EXPECT_TRUE(files::write_atomic(path("settings.json"), "a").is_ok());
  EXPECT_TRUE(files::write_new(path("vault.key"), "k", path("vault.key.tmp")).is_ok());
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const Status bare = files::write_replace("history.json", "h", "history.tmp");
  const Status bare_new = files::write_new("new.key", "n", "new.key.tmp");
  std::filesystem::current_path(before);
  EXPECT_TRUE(bare.is_ok()) << bare.to_string();
  EXPECT_TRUE(bare_new.is_ok()) << bare_new.to_string();
  EXPECT_EQ(bytes_of("settings.json"), "a");
  EXPECT_EQ(bytes_of("history.json"), "h");
  EXPECT_EQ(bytes_of("new.key"), "n");
}

INSTANTIATE_TEST_SUITE_P(BothWays, FilesTest,
                         ::testing::Values(NoReplaceMode::kAuto, NoReplaceMode::kLink),
                         [](const auto& info) {
                           return info.param == NoReplaceMode::kAuto ? "NoReplaceRename" : "HardLink";
                         });

}  // namespace
}  // namespace tovra
