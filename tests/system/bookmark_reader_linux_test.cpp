// The browsers of a Linux desktop: Flatpak and Snap folders under a temporary
// home, and Firefox's places.sqlite built here with SQLite.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>

#include "data/data_fixture.h"
#include "system/bookmark_reader.h"
#include "system/system_fixture.h"

namespace tovra {
namespace {

using testing::files_under;
using testing::TempTree;

// One moz_bookmarks row; `url` empty for folders and separators.
struct Mark {
  int id, type, parent, position;
  const char* title;
  const char* url;
  const char* guid = "";
};

constexpr int kUrl = 1, kFolder = 2, kSeparator = 3;

// Firefox's roots, then (inserted out of position order) the user's items:
// folders, a separator, a "place:" query, a bookmarklet, a duplicate, unicode
// titles, a tag folder, an item with no title.
const std::vector<Mark> kPlaces = {
    {1, kFolder, 0, 0, "", "", "root________"},
    {2, kFolder, 1, 0, "menu", "", "menu________"},
    {3, kFolder, 1, 1, "toolbar", "", "toolbar_____"},
    {4, kFolder, 1, 2, "tags", "", "tags________"},
    {5, kFolder, 1, 3, "unfiled", "", "unfiled_____"},
    {6, kFolder, 1, 4, "mobile", "", "mobile______"},
    {12, kFolder, 3, 1, "Arbeid", ""},
    {10, kUrl, 3, 0, "Blåbær og ✓ 日本", "https://blabaer.example/#top"},
    {11, kUrl, 3, 2, "Most visited", "place:sort=8&maxResults=10"},
    {16, kUrl, 12, 2, "Third in folder", "https://c.example/"},
    {15, kSeparator, 12, 1, "", ""},
    {14, kUrl, 12, 0, "First in folder", "https://a.example/"},
    {13, kUrl, 3, 3, "Bookmarklet", "javascript:void(document.body.style.background='red')"},
    {20, kUrl, 2, 0, "Again, from the menu", "https://a.example/"},
    {21, kUrl, 2, 1, nullptr, "https://www.untitled.example/"},
    {30, kFolder, 4, 0, "a-tag", ""},
    {31, kUrl, 30, 0, "Tagged only", "https://tagged.example/"},
    {40, kUrl, 5, 0, "Other", "https://other.example/"},
    {50, kUrl, 6, 0, "Phone", "https://phone.example/"},
};

void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << sql;
}

std::string quoted(const char* t) {
  if (!t) return "NULL";
  std::string out = "'";
  for (const char* c = t; *c; ++c) out += *c == '\'' ? std::string("''") : std::string(1, *c);
  return out + "'";
}

// The two tables the reader uses, with Firefox's column names.
void write_places(const std::string& path, const std::vector<Mark>& marks) {
  files::make_dirs(std::filesystem::path(path).parent_path().string());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  exec(db, "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR);"
           "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
           " parent INTEGER, position INTEGER, title LONGVARCHAR, guid TEXT);");
  for (const Mark& m : marks) {
    std::string fk = "NULL";
    if (m.type == kUrl) {
      exec(db, "INSERT INTO moz_places (id, url, title) VALUES (" + std::to_string(m.id) + ", " + quoted(m.url) +
                   ", 'page title');");
      fk = std::to_string(m.id);
    }
    exec(db, "INSERT INTO moz_bookmarks VALUES (" + std::to_string(m.id) + ", " + std::to_string(m.type) + ", " + fk +
                 ", " + std::to_string(m.parent) + ", " + std::to_string(m.position) + ", " + quoted(m.title) + ", " +
                 quoted(m.guid) + ");");
  }
  sqlite3_close(db);
}

class LinuxImport : public testing::DataDirTest {
 protected:
  EnvLookup env_ = [this](const char* n) -> std::optional<std::string> {
    if (std::string_view(n) == "HOME") return home_.path();
    return std::nullopt;
  };
  TempTree home_;
  FileBookmarkImporter importer_{[this](std::string_view b) { return linux_bookmark_source(b, env_); }};

  std::vector<std::pair<std::string, std::string>> stored() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& b : store().bookmarks()) out.emplace_back(b.url, b.title);
    return out;
  }
};

TEST(FirefoxProfiles, TheDefaultProfileInsideItsFolder) {
  const struct {
    const char* ini;
    std::optional<std::string> want;
  } cases[] = {
      {"[Profile1]\nName=old\nIsRelative=1\nPath=Profiles/old.default\n\n"
       "[Profile0]\nName=main\nIsRelative=1\nPath=Profiles/main.default-release\nDefault=1\n",
       "Profiles/main.default-release"},
      // What today's Firefox writes wins over the old flag.
      {"[Install4F96D1932A9F858E]\nDefault=Profiles/new.dev\nLocked=1\n"
       "[Profile0]\nPath=Profiles/old.default\nDefault=1\n",
       "Profiles/new.dev"},
      {"[General]\nStartWithLastProfile=1\r\n[Profile0]\r\nPath=only.profile\r\n", "only.profile"},
      {"[Profile0]\nPath=a\n[Profile1]\nPath=b\n", std::nullopt},  // two, neither the default
      {"[Profile0]\nIsRelative=0\nPath=/home/u/elsewhere\nDefault=1\n", std::nullopt},
      {"[Profile0]\nPath=../../.ssh\nDefault=1\n", std::nullopt},
      {"[Install1]\nDefault=Profiles/../../x\n[Profile0]\nPath=ok\nDefault=1\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(firefox_default_profile(c.ini), c.want) << c.ini;
}

TEST(LinuxFolders, NativeThenFlatpakThenSnap) {
  std::map<std::string, std::string> vars = {{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}};
  EnvLookup env = [&](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  EXPECT_EQ(linux_browser_folders("chromium", env),
            (std::vector<std::string>{"/cfg/chromium", "/home/u/.var/app/org.chromium.Chromium/config/chromium",
                                      "/home/u/snap/chromium/common/chromium",
                                      "/home/u/snap/chromium/current/.config/chromium"}));
  EXPECT_EQ(linux_browser_folders("firefox", env),
            (std::vector<std::string>{"/home/u/.mozilla/firefox",
                                      "/home/u/.var/app/org.mozilla.firefox/.mozilla/firefox",
                                      "/home/u/snap/firefox/common/.mozilla/firefox",
                                      "/home/u/snap/firefox/current/.mozilla/firefox"}));
  EXPECT_EQ(linux_browser_folders("edge", env),
            (std::vector<std::string>{"/cfg/microsoft-edge", "/home/u/.var/app/com.microsoft.Edge/config/microsoft-edge"}));
  vars.erase("HOME");
  EXPECT_EQ(linux_browser_folders("vivaldi", env), std::vector<std::string>{"/cfg/vivaldi"});
  EXPECT_TRUE(linux_browser_folders("safari", env).empty());
}

TEST_F(LinuxImport, FlatpakAndSnapInstallsAreFoundAndTheNativeOneWins) {
  const std::string bar = R"({"roots":{"bookmark_bar":{"children":[{"type":"url","url":"https://%s.example/","name":"%s"}]}}})";
  auto doc = [&](const char* who) {
    std::string t = bar;
    for (int i = 0; i < 2; ++i) t.replace(t.find("%s"), 2, who);
    return t;
  };
  home_.put(".var/app/org.chromium.Chromium/config/chromium/Default/Bookmarks", doc("flatpak"));
  home_.put("snap/opera/current/.config/opera/Bookmarks", doc("snap"));
  home_.put("snap/firefox/common/.mozilla/firefox/profiles.ini", "[Profile0]\nPath=p\nDefault=1\n");
  write_places(home_.at("snap/firefox/common/.mozilla/firefox/p/places.sqlite"), kPlaces);
  EXPECT_EQ(importer_.importable(), (std::vector<std::string>{"chromium", "opera", "firefox"}));
  auto flat = importer_.read("chromium");
  ASSERT_TRUE(flat.is_ok()) << flat.status().to_string();
  ASSERT_EQ(flat->size(), 1u);
  EXPECT_EQ((*flat)[0].url, "https://flatpak.example/");
  auto snap = importer_.read("opera");
  ASSERT_TRUE(snap.is_ok());
  ASSERT_EQ(snap->size(), 1u);
  EXPECT_EQ((*snap)[0].url, "https://snap.example/");

  home_.put(".config/chromium/Default/Bookmarks", doc("native"));
  auto native = importer_.read("chromium");
  ASSERT_TRUE(native.is_ok());
  ASSERT_EQ(native->size(), 1u);
  EXPECT_EQ((*native)[0].url, "https://native.example/");
}

TEST_F(LinuxImport, FirefoxDefaultProfileInOrderThenASecondImportAddsNothing) {
  const std::string base = ".mozilla/firefox/";
  home_.put(base + "profiles.ini",
            "[Profile1]\nName=old\nIsRelative=1\nPath=Profiles/old.default\n\n"
            "[Profile0]\nName=main\nIsRelative=1\nPath=Profiles/main.default-release\nDefault=1\n");
  write_places(home_.at(base + "Profiles/old.default/places.sqlite"),
               {{1, kFolder, 0, 0, "", "", "root________"},
                {3, kFolder, 1, 1, "toolbar", "", "toolbar_____"},
                {9, kUrl, 3, 0, "Old profile", "https://old-profile.example/"}});
  const std::string places = home_.at(base + "Profiles/main.default-release/places.sqlite");
  write_places(places, kPlaces);
  const std::string before = files::read(places).value_or("");
  const auto tree_before = files_under(home_.path());

  EXPECT_EQ(importer_.importable(), std::vector<std::string>{"firefox"});
  auto first = importer_.read("firefox");
  ASSERT_TRUE(first.is_ok()) << first.status().to_string();
  EXPECT_EQ(store().import_bookmarks(*first), 6u);
  // The bar first, folders in place, each folder in position order; the
  // query, the bookmarklet, the tag and the second copy are left out.
  EXPECT_EQ(stored(), (std::vector<std::pair<std::string, std::string>>{
                          {"https://blabaer.example/", "Blåbær og ✓ 日本"},
                          {"", "Arbeid"},
                          {"https://a.example/", "First in folder"},
                          {"https://c.example/", "Third in folder"},
                          {"", "Bookmarks Menu"},
                          {"https://www.untitled.example/", "untitled.example"},
                          {"", "Other Bookmarks"},
                          {"https://other.example/", "Other"},
                          {"", "Mobile Bookmarks"},
                          {"https://phone.example/", "Phone"},
                      }));
  const auto all = stored();
  std::map<std::string, std::string> titles(all.begin(), all.end());
  EXPECT_EQ(titles.count("https://old-profile.example/"), 0u);
  EXPECT_EQ(titles.count("https://tagged.example/"), 0u);

  auto again = importer_.read("firefox");
  ASSERT_TRUE(again.is_ok());
  EXPECT_EQ(store().import_bookmarks(*again), 0u);
  // Read only: the same bytes, and no journal or lock file beside it.
  EXPECT_EQ(files::read(places).value_or(""), before);
  EXPECT_EQ(files_under(home_.path()), tree_before);
}

TEST_F(LinuxImport, CorruptFirefoxFileFindsNothingAndChangesNothing) {
  home_.put(".mozilla/firefox/profiles.ini", "[Profile0]\nPath=p\nDefault=1\n");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a database", std::string(4096, 'x')},
      {"cut short", ""},  // filled below from a real file
      {"no bookmark tables", ""},
  };
  const std::string places = home_.at(".mozilla/firefox/p/places.sqlite");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(places);
    if (std::string_view(c.name) == "cut short") {
      write_places(places, kPlaces);
      std::string whole = files::read(places).value_or("");
      ASSERT_TRUE(files::write(places, whole.substr(0, whole.size() / 3)).is_ok());
    } else if (std::string_view(c.name) == "no bookmark tables") {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(places.c_str(), &db), SQLITE_OK);
      exec(db, "CREATE TABLE other (x);");
      sqlite3_close(db);
    } else {
      home_.put(".mozilla/firefox/p/places.sqlite", c.bytes);
    }
    const std::string before = files::read(places).value_or("");
    auto got = importer_.read("firefox");
    EXPECT_FALSE(got.is_ok() && !got->empty());
    if (got.is_ok()) {
      EXPECT_EQ(store().import_bookmarks(*got), 0u);
    }
    EXPECT_TRUE(store().bookmarks().empty());
    EXPECT_EQ(files::read(places).value_or(""), before);
  }
}

// A running Firefox holds its database locked mid-write: the import neither
// waits for it nor sees its unfinished change, and leaves its journal alone.
TEST_F(LinuxImport, ALockedFirefoxFileReadsWhatWasCommitted) {
  home_.put(".mozilla/firefox/profiles.ini", "[Profile0]\nPath=p\nDefault=1\n");
  const std::string places = home_.at(".mozilla/firefox/p/places.sqlite");
  write_places(places, kPlaces);
  sqlite3* firefox = nullptr;
  ASSERT_EQ(sqlite3_open(places.c_str(), &firefox), SQLITE_OK);
  exec(firefox, "BEGIN EXCLUSIVE; INSERT INTO moz_places VALUES (99, 'https://unsaved.example/', '');"
                "INSERT INTO moz_bookmarks VALUES (99, 1, 99, 3, 9, 'Unsaved', '');");
  auto got = importer_.read("firefox");
  ASSERT_TRUE(got.is_ok()) << got.status().to_string();
  EXPECT_EQ(got->size(), 6u);
  for (const auto& c : *got) EXPECT_NE(c.url, "https://unsaved.example/");
  EXPECT_TRUE(files::exists(places + "-journal"));  // still the writer's
  exec(firefox, "ROLLBACK;");
  sqlite3_close(firefox);
}

}  // namespace
}  // namespace tovra
