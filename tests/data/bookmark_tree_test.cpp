// The bookmark tree: folders, moves and removal, the stored format's two
// versions, and the store's editor operations.
#include "data/bookmark_tree.h"

#include <gtest/gtest.h>

#include "data/data_fixture.h"

namespace tovra {
namespace {

Bookmark bm(const char* url, std::uint64_t folder = 0) { return {url, url, 1, folder}; }
Bookmark dir(std::uint64_t id, const char* name, std::uint64_t folder = 0) { return {"", name, 1, folder, id}; }

// "name@folder" per entry in list order: the shape a test reads at a glance.
std::string shape(const std::vector<Bookmark>& list) {
  std::string out;
  for (const auto& b : list) {
    if (!out.empty()) out += ' ';
    out += (b.is_folder() ? "[" + b.title + "]" : b.url) + "@" + std::to_string(b.folder);
  }
  return out;
}

TEST(BookmarkTree, MovesWithinAndAcrossFolders) {
  const std::vector<Bookmark> start = {bm("a"), dir(1, "F"), bm("b", 1), dir(2, "G", 1), bm("c", 2), bm("d")};
  struct Case {
    const char* what;
    BookmarkRef item;
    std::uint64_t parent;
    std::optional<BookmarkRef> before;
    bool ok;
    const char* after;
  } cases[] = {
      {"reorder at the top", {"d"}, 0, BookmarkRef{"a"}, true, "d@0 a@0 [F]@0 b@1 [G]@1 c@2"},
      {"to a folder's end", {"a"}, 1, std::nullopt, true, "[F]@0 b@1 [G]@1 c@2 d@0 a@1"},
      {"before an entry of that folder", {"d"}, 1, BookmarkRef{"", 2}, true, "a@0 [F]@0 b@1 d@1 [G]@1 c@2"},
      {"before an entry of another folder: the end", {"d"}, 2, BookmarkRef{"a"}, true, "a@0 [F]@0 b@1 [G]@1 c@2 d@2"},
      {"a folder out to the top", {"", 2}, 0, BookmarkRef{"a"}, true, "[G]@0 a@0 [F]@0 b@1 c@2 d@0"},
      {"a folder into itself", {"", 1}, 1, std::nullopt, false, nullptr},
      {"a folder below itself", {"", 1}, 2, std::nullopt, false, nullptr},
      {"into a missing folder", {"a"}, 9, std::nullopt, false, nullptr},
      {"a missing entry", {"zz"}, 0, std::nullopt, false, nullptr},
  };
  for (const auto& c : cases) {
    auto list = start;
    EXPECT_EQ(move_entry(list, c.item, c.parent, c.before), c.ok) << c.what;
    EXPECT_EQ(shape(list), c.ok ? c.after : shape(start)) << c.what;
  }
}

TEST(BookmarkTree, FoldersAreAddedNamedAndRemovedWithWhatTheyHold) {
  std::vector<Bookmark> list = {bm("a"), dir(4, "F"), bm("b", 4), dir(5, "G", 4), bm("c", 5), bm("d")};
  EXPECT_EQ(add_folder(list, "New", 5, 9), 6u);
  EXPECT_EQ(add_folder(list, "Lost", 77, 9), 7u) << "a missing parent puts it at the top";
  EXPECT_EQ(list.back().folder, 0u);
  EXPECT_EQ(folder_path(list, 6), (std::vector<std::string>{"F", "G", "New"}));
  EXPECT_EQ(folder_named(list, "G", 4, 9), 5u);
  EXPECT_EQ(folder_named(list, "G", 0, 9), 8u) << "same name, other parent: a new folder";
  EXPECT_EQ(remove_entry(list, {"", 4}), 5u);
  EXPECT_EQ(shape(list), "a@0 d@0 [Lost]@0 [G]@0");
  EXPECT_EQ(remove_entry(list, {"a"}), 1u);
  EXPECT_EQ(remove_entry(list, {""}), 0u) << "an empty address names no folder";
}

TEST(BookmarkTree, RepairKeepsEveryEntryReachable) {
  // A hand-edited file: an entry in a folder that is gone, and two folders in each other.
  std::vector<Bookmark> list = {bm("a", 9), dir(1, "F", 2), dir(2, "G", 1), bm("b", 2)};
  EXPECT_TRUE(repair_tree(list));
  EXPECT_EQ(list[0].folder, 0u);
  EXPECT_TRUE(list[1].folder == 0 || list[2].folder == 0) << shape(list);
  EXPECT_EQ(list[3].folder, 2u);
  EXPECT_FALSE(repair_tree(list));
}

TEST(BookmarkFile, ReadsBothVersionsAndKeepsTheFolders) {
  auto old = parse_bookmarks(R"([{"url":"https://a.test/","title":"A","t":3}])");
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, (std::vector<Bookmark>{{"https://a.test/", "A", 3}}));

  const std::vector<Bookmark> tree = {dir(1, "F"), {"https://b.test/", "B", 4, 1}};
  auto back = parse_bookmarks(serialize_bookmarks(tree));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, tree);

  for (const char* bad : {R"({"v":3,"bookmarks":[]})", R"({"bookmarks":[]})", R"({"v":2})",
                          R"({"v":2,"bookmarks":[{"folder":-1}]})"})
    EXPECT_FALSE(parse_bookmarks(bad)) << bad << " is moved aside, not read as empty";
}

class BookmarkEditorTest : public testing::DataDirTest {};

TEST_F(BookmarkEditorTest, AddEditMoveAndRemoveSurviveAReopen) {
  DataStore& s = store();
  EXPECT_TRUE(s.add_bookmark("https://a.test/#x", ""));
  EXPECT_TRUE(s.add_bookmark("https://a.test/", "Other")) << "a second add keeps the bookmark";
  EXPECT_FALSE(s.add_bookmark("http://tovra.localhost/settings", "Ours"));
  ASSERT_EQ(s.bookmarks().size(), 1u);
  EXPECT_EQ(s.bookmarks()[0].title, "a.test");

  const std::uint64_t f = s.add_bookmark_folder("Reading", 0);
  s.edit_bookmark("https://a.test/", "Article", f);
  s.edit_bookmark("https://a.test/", "", f);  // an empty name keeps the old
  EXPECT_EQ(s.bookmark_of("https://a.test/")->title, "Article");
  EXPECT_EQ(s.bookmark_of("https://a.test/")->folder, f);
  EXPECT_TRUE(s.is_bookmarked("https://a.test/"));
  s.rename_bookmark_folder(f, "Later");
  s.add_bookmark("https://b.test/", "B");
  EXPECT_TRUE(s.move_bookmark_entry("", f, 0, "https://b.test/", 0));
  EXPECT_EQ(s.first_bookmarks(10).size(), 2u) << "the bar shows the top: the folder and b";
  EXPECT_EQ(s.first_bookmarks(10)[0].title, "Later");

  ASSERT_TRUE(testing::IsOk(s.save_dirty()));
  DataStore& again = reopen();
  EXPECT_EQ(again.bookmark_of("https://a.test/")->folder, f);
  again.delete_bookmark("");  // the library's delete by address never takes a folder
  EXPECT_EQ(again.bookmarks().size(), 3u);
  again.remove_bookmark_entry("", f);
  EXPECT_EQ(again.bookmarks().size(), 1u);
}

TEST_F(BookmarkEditorTest, ImportBringsItsFoldersMergedByName) {
  store().add_bookmark("https://have.test/", "Have");
  std::size_t n = store().import_bookmarks({{"https://x.test/", "X", {"Bar", "News"}},
                                            {"https://y.test/", "Y", {"Bar", "News"}},
                                            {"https://have.test/", "Dup", {"Bar"}},
                                            {"https://z.test/", "Z"}});
  EXPECT_EQ(n, 3u);
  auto list = store().bookmarks();
  EXPECT_EQ(shape(list), "https://have.test/@0 [Bar]@0 [News]@1 https://x.test/@2 https://y.test/@2 https://z.test/@0");
}

}  // namespace
}  // namespace tovra
