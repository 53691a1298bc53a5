#include "system/bookmark_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "data/data_fixture.h"
#include "system/system_fixture.h"

namespace tovra {
namespace {

using testing::TempTree;

// Roots out of key order, a folder three levels deep between two bookmarks,
// folders without names, a bookmarklet, a file address, fragments, wrong types.
constexpr const char* kFixture = R"J({
  "checksum": "abc", "version": 1,
  "roots": {
    "synced": {"type": "folder", "children": [{"type": "url", "url": "https://m.example/", "name": "Mobile"}]},
    "other": {"type": "folder", "children": [
      {"type": "url", "url": "https://example.com/page#part2", "name": "Page again"},
      {"type": "url", "url": "file:///home/u/notes.txt", "name": "Notes"}]},
    "bookmark_bar": {"type": "folder", "name": "Bar", "children": [
      {"type": "url", "url": "https://example.com/page#part1", "name": "Page", "date_added": "13300000000"},
      {"type": "folder", "name": "L1", "children": [
        {"type": "folder", "name": "L2", "children": [
          {"type": "folder", "name": "L3", "children": [
            {"type": "url", "url": "https://deep1.example/", "name": "Deep 1"},
            {"type": "url", "url": "https://deep2.example/", "name": "Deep 2"}]}]}]},
      {"type": "url", "url": "https://www.noname.example/x", "name": ""},
      {"type": "url", "url": "javascript:alert(1)", "name": "Bookmarklet"},
      {"type": "url", "url": 42, "name": "not text"},
      {"type": "folder", "url": "https://folder-with-url.example/"},
      {"url": "https://untyped.example/"},
      {"type": "url", "url": "https://nameless.example/", "name": 7}
    ]}
  }
})J";

// A file may nest folders without end: a bookmark keeps the names of the
// outermost kMaxImportDepth folders it lies in, and nothing grows with the rest.
TEST(BookmarkReader, FolderNamesComeAlongToABoundedDepth) {
  std::string nested = R"({"type":"url","url":"https://deep.example/","name":"Deep"})";
  for (int i = 40; i >= 1; --i)
    nested = R"({"type":"folder","name":"F)" + std::to_string(i) + R"(","children":[)" + nested + "]}";
  auto got = parse_bookmark_file(R"({"roots":{"bookmark_bar":{"type":"folder","children":[)" + nested +
                                 R"(,{"type":"url","url":"https://top.example/","name":"Top"}]}}})");
  ASSERT_TRUE(got.is_ok());
  ASSERT_EQ(got->size(), 2u);
  std::vector<std::string> want;
  for (int i = 1; i <= kMaxImportDepth; ++i) want.push_back("F" + std::to_string(i));
  EXPECT_EQ((*got)[0].folders, want);
  EXPECT_TRUE((*got)[1].folders.empty());
}

TEST(BookmarkReader, WalksRootsInKeyOrderDepthFirstAndFlattensFolders) {
  auto got = parse_bookmark_file(kFixture);
  ASSERT_TRUE(got.is_ok()) << got.status().to_string();
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& c : *got) pairs.emplace_back(c.url, c.name);
  // The bookmarklet and the file address are nothing the store keeps, and
  // "#part2" is the stored address of "#part1" again.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"https://example.com/page#part1", "Page"},
      {"https://deep1.example/", "Deep 1"},
      {"https://deep2.example/", "Deep 2"},
      {"https://www.noname.example/x", ""},
      {"https://nameless.example/", ""},
      {"https://m.example/", "Mobile"},
  };
  EXPECT_EQ(pairs, want);
}

// `n` bookmarks in one folder: distinct addresses, each repeated `copies` times.
std::string many_bookmarks(std::size_t n, int copies) {
  std::string out = "{\"roots\":{\"bookmark_bar\":{\"type\":\"folder\",\"children\":[";
  for (int c = 0; c < copies; ++c)
    for (std::size_t i = 0; i < n; ++i) {
      if (c || i) out += ',';
      out += "{\"type\":\"url\",\"name\":\"copy " + std::to_string(c) + "\",\"url\":\"https://s" +
             std::to_string(i) + ".example/#" + std::to_string(c) + "\"}";
    }
  return out + "]}}}";
}

TEST(BookmarkReader, TakesEachStoredAddressOnceUpToTheCap) {
  // Every address twice over: the first of each is taken, and copies do
  // not count towards the cap.
  auto at_cap = parse_bookmark_file(many_bookmarks(kMaxImportedBookmarks, 2));
  ASSERT_TRUE(at_cap.is_ok()) << at_cap.status().to_string();
  ASSERT_EQ(at_cap->size(), kMaxImportedBookmarks);
  EXPECT_EQ(at_cap->front().url, "https://s0.example/#0");
  EXPECT_EQ(at_cap->back().url, "https://s" + std::to_string(kMaxImportedBookmarks - 1) + ".example/#0");
  for (const auto& c : *at_cap) ASSERT_EQ(c.name, "copy 0") << c.url;

  auto over = parse_bookmark_file(many_bookmarks(kMaxImportedBookmarks + 1, 1));
  EXPECT_TRUE(over.status().is_invalid_argument()) << over.status().to_string();
}

TEST(BookmarkReader, NotJsonIsCorruptionAndNoRootsIsEmpty) {
  for (const char* bad : {"", "{", "not json", "{\"roots\": {}} trailing", "\xff\xfe{}"}) {
    auto got = parse_bookmark_file(bad);
    EXPECT_TRUE(!got.is_ok() && got.status().is_corruption()) << bad;
  }
  for (const char* empty : {"{}", "[]", "{\"roots\": []}", "{\"roots\": \"x\"}", "{\"version\": 1}",
                            "{\"roots\": {\"a\": 5, \"b\": [{\"type\": \"url\", \"url\": \"https://x/\"}]}}"}) {
    auto got = parse_bookmark_file(empty);
    ASSERT_TRUE(got.is_ok()) << empty;
    EXPECT_TRUE(got->empty()) << empty;
  }
}

TEST(BookmarkReader, SurvivesNestingFarDeeperThanAStack) {
  std::string deep = "{\"roots\":{\"a\":";
  const int depth = 200'000;
  for (int i = 0; i < depth; ++i) deep += "{\"children\":[";
  deep += "{\"type\":\"url\",\"url\":\"https://bottom.example/\"}";
  for (int i = 0; i < depth; ++i) deep += "]}";
  deep += "}}";
  auto got = parse_bookmark_file(deep);
  ASSERT_TRUE(got.is_ok());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].url, "https://bottom.example/");
}

TEST(BookmarkPaths, LinuxAndWindowsLocations) {
  std::map<std::string, std::string> vars = {{"HOME", "/home/u"}};
  EnvLookup env = [&](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  EXPECT_EQ(linux_bookmarks_path("brave", env), "/home/u/.config/BraveSoftware/Brave-Browser/Default/Bookmarks");
  EXPECT_EQ(linux_bookmarks_path("edge", env), "/home/u/.config/microsoft-edge/Default/Bookmarks");
  EXPECT_EQ(linux_bookmarks_path("chrome", env), "/home/u/.config/google-chrome/Default/Bookmarks");
  EXPECT_EQ(linux_bookmarks_path("opera", env), "/home/u/.config/opera/Bookmarks");  // no profile folder
  EXPECT_EQ(linux_bookmarks_path("firefox", env), std::nullopt);  // not a Chromium file
  EXPECT_EQ(linux_bookmarks_path("safari", env), std::nullopt);
  EXPECT_EQ(linux_bookmarks_path("", env), std::nullopt);
  vars["XDG_CONFIG_HOME"] = "relative/ignored";
  EXPECT_EQ(linux_bookmarks_path("chrome", env), "/home/u/.config/google-chrome/Default/Bookmarks");
  vars["XDG_CONFIG_HOME"] = "/cfg";
  EXPECT_EQ(linux_bookmarks_path("chrome", env), "/cfg/google-chrome/Default/Bookmarks");
  vars.clear();
  EXPECT_EQ(linux_bookmarks_path("chrome", env), std::nullopt);

  EXPECT_EQ(windows_bookmarks_path("edge", "C:\\Users\\u\\AppData\\Local"),
            "C:\\Users\\u\\AppData\\Local\\Microsoft\\Edge\\User Data\\Default\\Bookmarks");
  EXPECT_EQ(windows_bookmarks_path("brave", "C:\\L\\"),
            "C:\\L\\BraveSoftware\\Brave-Browser\\User Data\\Default\\Bookmarks");
  EXPECT_EQ(windows_bookmarks_path("chrome", ""), std::nullopt);
  EXPECT_EQ(windows_bookmarks_path("firefox", "C:\\L"), std::nullopt);
}

class FileImport : public testing::DataDirTest {
 protected:
  TempTree home_;
  FileBookmarkImporter importer_{[this](std::string_view b) {
    return linux_bookmark_source(b, [this](const char* n) -> std::optional<std::string> {
      if (std::string_view(n) == "HOME") return home_.path();
      return std::nullopt;
    });
  }};
  std::string file_of(const char* folder) { return std::string(".config/") + folder + "/Default/Bookmarks"; }
};

TEST_F(FileImport, ImportableListsInstalledBrowsersInTableOrder) {
  EXPECT_TRUE(importer_.importable().empty());
  home_.put(file_of("microsoft-edge"), "{}");
  EXPECT_EQ(importer_.importable(), std::vector<std::string>{"edge"});
  home_.put(file_of("google-chrome"), "{}");
  home_.put(file_of("BraveSoftware/Brave-Browser"), "{}");
  EXPECT_EQ(importer_.importable(), (std::vector<std::string>{"brave", "edge", "chrome"}));
}

TEST_F(FileImport, FixtureIntoTheStoreThenASecondImportAddsNothing) {
  const std::string path = home_.put(file_of("google-chrome"), kFixture);
  auto first = importer_.read("chrome");
  ASSERT_TRUE(first.is_ok()) << first.status().to_string();
  // Fragments collapse to one, the bookmarklet and the file address are skipped.
  EXPECT_EQ(store().import_bookmarks(*first), 6u);
  std::map<std::string, std::string> titles;
  std::vector<std::string> folder_names;
  for (const auto& b : store().bookmarks()) {
    if (b.url.empty()) folder_names.push_back(b.title);
    else titles[b.url] = b.title;
  }
  EXPECT_EQ(titles.size(), 6u);
  // The other browser's folders come along as folders, the bar's items at
  // the top; a folder that keeps nothing ("other": a second copy and a file)
  // is not made.
  EXPECT_EQ(folder_names, (std::vector<std::string>{"L1", "L2", "L3", "synced"}));
  EXPECT_EQ(titles["https://example.com/page"], "Page");
  EXPECT_EQ(titles["https://www.noname.example/x"], "noname.example");
  EXPECT_EQ(titles["https://nameless.example/"], "nameless.example");
  EXPECT_EQ(titles.count("javascript:alert(1)"), 0u);

  auto again = importer_.read("chrome");
  ASSERT_TRUE(again.is_ok());
  EXPECT_EQ(store().import_bookmarks(*again), 0u);
  EXPECT_EQ(files::read(path).value_or(""), kFixture);  // the source is only read
}

TEST_F(FileImport, RefusesFilesOverTheCapAndWhatIsNotAFile) {
  const std::string doc = "{\"roots\":{}}";
  std::string text = doc + std::string(kMaxBookmarkFileBytes - doc.size(), ' ');
  home_.put(file_of("google-chrome"), text);
  auto at_cap = importer_.read("chrome");
  ASSERT_TRUE(at_cap.is_ok()) << at_cap.status().to_string();
  EXPECT_TRUE(at_cap->empty());
  home_.put(file_of("google-chrome"), text + " ");
  EXPECT_TRUE(importer_.read("chrome").status().is_invalid_argument());

  // A pipe under the file's name is refused at once, not waited on.
  const std::string pipe = home_.at(file_of("microsoft-edge"));
  files::make_dirs(std::filesystem::path(pipe).parent_path().string());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_TRUE(importer_.read("edge").status().is_invalid_argument());
}

TEST_F(FileImport, UnknownMissingOrBrokenFilesAddNothing) {
  EXPECT_TRUE(importer_.read("safari").status().is_not_found());
  EXPECT_TRUE(importer_.read("opera").status().is_not_found());
  EXPECT_TRUE(importer_.read("edge").status().is_not_found());
  home_.put(file_of("microsoft-edge"), "{\"roots\":");
  EXPECT_TRUE(importer_.read("edge").status().is_corruption());
  home_.put(file_of("microsoft-edge"), "{\"version\": 1}");
  auto none = importer_.read("edge");
  ASSERT_TRUE(none.is_ok());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace tovra
