// The data store's rules: visits and their cap, titles, bookmarks, downloads,
// clearing, and sealed saving of only what changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "core/trace.h"
#include "data_fixture.h"

namespace tovra {
namespace {

using testing::DataDirTest;
using testing::IsOk;
constexpr std::int64_t kT0 = 1'700'000'000;

class DataStoreTest : public DataDirTest {
 protected:
  void at(std::int64_t unix) { clock_.set_unix(unix); }
  std::vector<std::string> history_urls() {
    std::vector<std::string> out;
    for (const auto& v : store().history()) out.push_back(v.url);
    return out;
  }
};

TEST_F(DataStoreTest, RevisitKeepsOneEntryPerAddressWithoutFragment) {
  at(kT0);
  store().add_visit("https://a.com/p#one", "First");
  at(kT0 + 60);
  store().add_visit("https://a.com/p#two", "");      // same entry; empty title kept out
  store().add_visit("https://a.com/p?x=1", "Query");  // a different entry
  auto h = store().history();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0], (Visit{"https://a.com/p", "First", kT0 + 60, 2}));
  EXPECT_EQ(h[1], (Visit{"https://a.com/p?x=1", "Query", kT0 + 60, 1}));
}

TEST_F(DataStoreTest, OnlyWebAddressesAreRecorded) {
  EXPECT_TRUE(IsOk(store().save_dirty()));  // the first run's stats.json
  for (const char* url : {"http://tovra.localhost/settings", "view-source:https://a.com/",
                          "file:///tmp/a.html", "about:blank"}) {
    store().add_visit(url, "t");
    store().toggle_bookmark(url, "t");
  }
  EXPECT_TRUE(store().history().empty());
  EXPECT_TRUE(store().bookmarks().empty());
  EXPECT_FALSE(store().needs_save());  // refused changes mark nothing dirty
}

// What pages do (pushState with huge addresses, huge titles) cannot make the
// history larger than its record cap times the record size cap.
TEST_F(DataStoreTest, PagesCannotGrowTheHistoryBeyondItsCaps) {
  const std::string huge(2 << 20, 'x');
  for (int i = 0; i < 20; ++i) store().add_visit("https://a.com/?" + std::to_string(i) + huge, "t");
  EXPECT_TRUE(store().history().empty());
  const std::string big_title(kStoredTitleMax * 4, 'T');
  for (std::size_t i = 0; i < kHistoryCap + 50; ++i) {
    std::string url = "https://a.com/" + std::to_string(i) + "?";
    url.resize(kStoredUrlMax, 'q');
    store().add_visit(url, big_title);
    store().set_title(url, big_title + "again");
  }
  const auto h = store().history();
  ASSERT_EQ(h.size(), kHistoryCap);
  for (const Visit& v : h) ASSERT_LE(v.title.size(), kStoredTitleMax);
  EXPECT_TRUE(IsOk(store().save_dirty()));
  auto raw = files::read(path("history.json"));
  ASSERT_TRUE(raw);
  EXPECT_LT(raw->size(), kHistoryCap * (kStoredUrlMax + kStoredTitleMax + 100));
}

TEST_F(DataStoreTest, LateTitleFillsInButNeverEmptiesOrCreates) {
  store().add_visit("https://a.com/", "");
  store().set_title("https://a.com/#x", "Late title");
  store().set_title("https://a.com/", "");
  store().set_title("https://b.com/", "No entry");
  auto h = store().history();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].title, "Late title");
  store().add_visit("https://a.com/", "");
  EXPECT_EQ(store().history()[0].title, "Late title");
}

TEST_F(DataStoreTest, The3001stAddressDropsTheLeastRecentAndLeavesTimeOrder) {
  // Entry 0 is first in stored order but revisited last; entry 1 is the oldest.
  for (int i = 0; i < 3000; ++i) {
    at(kT0 + 10 + i);
    store().add_visit("https://s" + std::to_string(i) + ".com/", "");
  }
  at(kT0 + 5000);
  store().add_visit("https://s0.com/", "");
  at(kT0 + 6000);
  store().add_visit("https://new.com/", "");
  auto h = store().history();
  ASSERT_EQ(h.size(), kHistoryCap);
  EXPECT_EQ(h.front().url, "https://s2.com/");  // s1 (the oldest) is gone
  EXPECT_EQ(h[h.size() - 2].url, "https://s0.com/");
  EXPECT_EQ(h.back().url, "https://new.com/");
  EXPECT_TRUE(std::is_sorted(h.begin(), h.end(),
                             [](const Visit& a, const Visit& b) { return a.t < b.t; }));
}

TEST_F(DataStoreTest, DeleteAndClearHistory) {
  store().add_visit("https://a.com/", "");
  store().add_visit("https://b.com/", "");
  store().delete_visit("https://a.com");  // not exact: nothing removed
  EXPECT_EQ(history_urls().size(), 2u);
  store().delete_visit("https://a.com/");
  EXPECT_EQ(history_urls(), std::vector<std::string>{"https://b.com/"});
  store().clear_history();
  EXPECT_TRUE(store().history().empty());
}

TEST_F(DataStoreTest, BookmarkToggleUsesHostForEmptyTitle) {
  at(kT0);
  store().toggle_bookmark("https://www.Example.com/page#top", "");
  ASSERT_EQ(store().bookmarks().size(), 1u);
  EXPECT_EQ(store().bookmarks()[0], (Bookmark{"https://www.Example.com/page", "example.com", kT0}));
  EXPECT_TRUE(store().is_bookmarked("https://www.Example.com/page#other"));
  EXPECT_FALSE(store().is_bookmarked("https://www.example.com/page"));

  store().toggle_bookmark("https://www.Example.com/page", "Ignored");
  EXPECT_TRUE(store().bookmarks().empty());

  store().toggle_bookmark("https://b.com/", "B");
  store().toggle_bookmark("https://c.com/", "C");
  store().delete_bookmark("https://b.com/");
  ASSERT_EQ(store().bookmarks().size(), 1u);
  EXPECT_EQ(store().bookmarks()[0].title, "C");
}

TEST_F(DataStoreTest, ImportSkipsPresentUnstorableAndRepeatedAddresses) {
  store().toggle_bookmark("https://a.com/", "A");
  std::size_t added = store().import_bookmarks({{"https://a.com/#x", "dup of existing"},
                                                {"javascript:alert(1)", "bookmarklet"},
                                                {"https://b.com/", ""},
                                                {"https://b.com/", "second copy"},
                                                {"https://c.com/", "C"}});
  EXPECT_EQ(added, 2u);
  auto b = store().bookmarks();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[1].title, "b.com");
  EXPECT_EQ(b[2].title, "C");
}

TEST_F(DataStoreTest, DownloadsCapFinishAndClear) {
  for (int i = 0; i < 101; ++i) {
    at(kT0 + i);
    store().add_download("https://d.com/" + std::to_string(i), "/dl/f" + std::to_string(i));
  }
  auto d = store().downloads();
  ASSERT_EQ(d.size(), kDownloadCap);
  EXPECT_EQ(d.front().url, "https://d.com/1");  // the oldest record went
  EXPECT_EQ(d.back(), (Download{"f100", "https://d.com/100", "/dl/f100", kT0 + 100, "downloading"}));

  // Two downloads of one address in progress: the older one ends first, and
  // its own record, found by the path it started with, takes its end.
  store().add_download("https://d.com/same", "/dl/a.part");
  store().add_download("https://d.com/same", "/dl/b.part");
  store().finish_download("/dl/a.part", std::string("/dl/a.zip"), DownloadEnd::kDone);
  d = store().downloads();
  EXPECT_EQ(d[d.size() - 2].state, "done");
  EXPECT_EQ(d[d.size() - 2].path, "/dl/a.zip");
  EXPECT_EQ(d[d.size() - 2].name, "a.zip");
  EXPECT_EQ(d.back().state, "downloading");
  EXPECT_EQ(d.back().path, "/dl/b.part");
  // A final path without a file name keeps the old name.
  store().finish_download("/dl/b.part", std::string("/dl/"), DownloadEnd::kFailed);
  d = store().downloads();
  EXPECT_EQ(d.back().state, "failed");
  EXPECT_EQ(d.back().name, "b.part");
  // No record in progress at that path: nothing changes.
  store().finish_download("/dl/unknown", std::nullopt, DownloadEnd::kDone);
  store().finish_download("/dl/a.part", std::nullopt, DownloadEnd::kFailed);
  EXPECT_EQ(store().downloads()[d.size() - 2].state, "done");

  EXPECT_TRUE(store().has_download_path("/dl/a.zip"));
  EXPECT_FALSE(store().has_download_path("/dl/a"));
  EXPECT_FALSE(store().has_download_path("/etc/passwd"));

  // Clearing keeps what is still downloading.
  store().clear_downloads();
  d = store().downloads();
  EXPECT_EQ(d.size(), 98u);  // 100 held, the two finished ones removed
  for (const auto& x : d) EXPECT_EQ(x.state, "downloading");
}

TEST_F(DataStoreTest, ProgressIsLiveAndOnlyTheFinishedSizeIsKept) {
  at(kT0);
  store().add_download("https://d.com/big", "/dl/big.iso");
  store().add_download("https://d.com/stop", "/dl/stop.iso");
  ASSERT_TRUE(IsOk(store().save_dirty()));
  store().download_progress("/dl/big.iso", 300, 1000);
  store().download_progress("/dl/stop.iso", 5, 0);
  store().download_progress("/dl/other.iso", 7, 9);  // no such download: nothing
  EXPECT_FALSE(store().needs_save()) << "progress alone rewrites no file";
  auto d = store().downloads();
  EXPECT_EQ(d[0].received, 300u);
  EXPECT_EQ(d[0].size, 1000u);
  EXPECT_EQ(d[1].received, 5u);
  EXPECT_TRUE(store().is_downloading("/dl/big.iso"));

  store().finish_download("/dl/big.iso", std::nullopt, DownloadEnd::kDone, 1000);
  store().finish_download("/dl/stop.iso", std::nullopt, DownloadEnd::kCancelled, 5);
  store().add_download("https://x.example/third", "/dl/third");
  store().finish_download("/dl/third", std::nullopt, DownloadEnd::kBlocked);
  EXPECT_FALSE(store().is_downloading("/dl/big.iso"));
  d = store().downloads();
  EXPECT_EQ(d[0].state, "done");
  EXPECT_EQ(d[0].size, 1000u);
  EXPECT_EQ(d[1].state, "cancelled");
  EXPECT_EQ(d[1].size, 0u);
  EXPECT_EQ(d[2].state, "blocked");
  ASSERT_TRUE(IsOk(store().save_dirty()));

  // The next run reads the finished size back, and nothing live.
  reopen();
  d = store().downloads();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0], (Download{"big.iso", "https://d.com/big", "/dl/big.iso", kT0, "done", 1000, 0}));
  EXPECT_EQ(d[1].state, "cancelled");
  EXPECT_EQ(d[2].state, "blocked");
}

TEST_F(DataStoreTest, ADownloadAnEarlierRunLeftRunningLoadsAsFailed) {
  store().add_download("https://d.com/cut", "/dl/cut.iso");
  store().download_progress("/dl/cut.iso", 10, 100);
  store().add_download("https://d.com/x", "/dl/x");  // marks the list to save, with the size
  ASSERT_TRUE(IsOk(store().save_dirty()));
  reopen();
  auto d = store().downloads();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].state, "failed");
  EXPECT_EQ(d[0].size, 0u);
  EXPECT_FALSE(store().is_downloading("/dl/cut.iso"));
  EXPECT_TRUE(store().needs_save()) << "the mended state is written back";
}

TEST_F(DataStoreTest, DownloadEventsArePostedStartedThenEnded) {
  store().add_download("https://d.com/x", "/dl/x");
  store().finish_download("/dl/nothing", std::nullopt, DownloadEnd::kFailed);  // still sent
  ASSERT_EQ(proxy_.events.size(), 2u);
  ASSERT_TRUE(proxy_.events[0].as<event::DownloadChanged>());
  ASSERT_TRUE(proxy_.events[1].as<event::DownloadChanged>());
  EXPECT_TRUE(proxy_.events[0].as<event::DownloadChanged>()->started);
  EXPECT_FALSE(proxy_.events[1].as<event::DownloadChanged>()->started);
}

TEST_F(DataStoreTest, FirstRunWritesStatsAtFirstSaveWithItsStartTime) {
  at(kT0);
  EXPECT_TRUE(store().needs_save());  // even when asked before anything else
  EXPECT_EQ(store().since(), static_cast<std::uint64_t>(kT0));
  EXPECT_TRUE(IsOk(store().save_dirty()));
  EXPECT_FALSE(store().needs_save());
  EXPECT_TRUE(files::exists(path("stats.json")));
  EXPECT_FALSE(files::exists(path("history.json")));  // nothing else was dirty

  at(kT0 + 999);
  reopen();
  EXPECT_EQ(store().since(), static_cast<std::uint64_t>(kT0));
  EXPECT_FALSE(store().needs_save());  // stats.json exists now
}

TEST_F(DataStoreTest, SavedListsAreSealedAndComeBack) {
  at(kT0);
  store().add_visit("https://a.com/secret-path", "Secret");
  store().toggle_bookmark("https://b.com/", "B");
  store().add_download("https://c.com/f", "/dl/f");
  store().count_blocked();
  store().count_blocked();
  EXPECT_TRUE(IsOk(store().save_dirty()));

  for (const char* name : {"history.json", "bookmarks.json", "downloads.json", "stats.json"}) {
    auto raw = files::read(path(name));
    ASSERT_TRUE(raw) << name;
    EXPECT_EQ(raw->substr(0, 4), "TVR1") << name;
    EXPECT_EQ(raw->find("secret-path"), std::string::npos) << name;
  }
  reopen();
  EXPECT_EQ(store().history(), (std::vector<Visit>{{"https://a.com/secret-path", "Secret", kT0, 1}}));
  EXPECT_EQ(store().bookmarks().size(), 1u);
  EXPECT_EQ(store().downloads().size(), 1u);
  EXPECT_EQ(store().blocked_total(), 2u);
}

TEST_F(DataStoreTest, OnlyDirtyListsAreRewritten) {
  store().add_visit("https://a.com/", "");
  store().toggle_bookmark("https://b.com/", "");
  EXPECT_TRUE(IsOk(store().save_dirty()));
  // Replace the bookmarks file behind the store's back: an untouched list must not rewrite it.
  ASSERT_TRUE(files::write(path("bookmarks.json"), "marker").is_ok());
  store().add_visit("https://c.com/", "");
  EXPECT_TRUE(IsOk(store().save_dirty()));
  EXPECT_EQ(files::read(path("bookmarks.json")), "marker");
  // Deleting a missing entry still counts as a change (one harmless rewrite).
  store().delete_bookmark("https://nothing.com/");
  EXPECT_TRUE(store().needs_save());
  EXPECT_TRUE(IsOk(store().save_dirty()));
  EXPECT_NE(files::read(path("bookmarks.json")), "marker");
}

TEST_F(DataStoreTest, BlockedCountIsSavedAndContinues) {
  ASSERT_TRUE(files::write(path("stats.json"), R"({"blocked":40,"since":0})").is_ok());
  at(kT0);
  reopen();
  EXPECT_EQ(store().blocked_total(), 40u);
  EXPECT_EQ(store().since(), static_cast<std::uint64_t>(kT0));  // 0 means now
  EXPECT_FALSE(store().needs_save());
  store().count_blocked();
  EXPECT_TRUE(store().needs_save());
  EXPECT_TRUE(IsOk(store().save_dirty()));
  reopen();
  EXPECT_EQ(store().blocked_total(), 41u);
  EXPECT_EQ(store().since(), static_cast<std::uint64_t>(kT0));
}

TEST_F(DataStoreTest, DamagedFileLoadsEmptyAndIsMovedAsideBeforeBeingReplaced) {
  const std::string damaged = R"([{"url":"https://kept.com/","t":1},{"url":7}])";
  ASSERT_TRUE(files::write(path("history.json"), damaged).is_ok());
  ASSERT_TRUE(files::write(path("bookmarks.json"), "not json").is_ok());
  reopen();
  Status loaded = store().load();
  EXPECT_TRUE(loaded.is_corruption()) << loaded.to_string();
  EXPECT_EQ(store().load(), loaded);  // one load, however often asked
  EXPECT_TRUE(store().history().empty());
  store().add_visit("https://a.com/", "");
  EXPECT_TRUE(IsOk(store().save_dirty()));
  EXPECT_EQ(files::read(path("history.json.invalid")), damaged);
  reopen();
  EXPECT_EQ(store().history().size(), 1u);
  // The untouched damaged file stays where it is.
  EXPECT_EQ(files::read(path("bookmarks.json")), "not json");
}

TEST_F(DataStoreTest, FailedSaveIsTracedKeptDirtyAndRetried) {
  const std::string trace_file = path("trace.txt");
  ::setenv("TOVRA_TRACE", "1", 1);
  set_trace_path_for_testing(trace_file.c_str());
  struct TraceOff {
    ~TraceOff() {
      ::unsetenv("TOVRA_TRACE");
      set_trace_path_for_testing(nullptr);
    }
  } trace_off;

  at(kT0);
  store().add_visit("https://a.com/", "A");
  store().toggle_bookmark("https://b.com/", "B");
  store().add_download("https://c.com/f", "/dl/f");
  store().count_blocked();
  // The vault writes through "<name>.tmp": a directory there makes the write fail.
  ASSERT_TRUE(files::make_dirs(path("history.tmp")));
  ASSERT_TRUE(files::make_dirs(path("stats.tmp")));

  for (std::uint32_t attempt = 1; attempt <= 2; ++attempt) {
    Status s = store().save_dirty();
    EXPECT_TRUE(s.is_io_error()) << s.to_string();
    EXPECT_NE(s.message().find("history.tmp"), std::string::npos) << s.to_string();  // the first
    EXPECT_TRUE(store().needs_save());
    SaveHealth health = store().save_health();
    EXPECT_EQ(health.failed_saves, attempt);
    EXPECT_EQ(health.last_error.rfind("history.json: I/O error: ", 0), 0u) << health.last_error;
  }
  // The other files were still written.
  EXPECT_TRUE(files::exists(path("bookmarks.json")));
  EXPECT_TRUE(files::exists(path("downloads.json")));
  EXPECT_FALSE(files::exists(path("history.json")));
  EXPECT_FALSE(files::exists(path("stats.json")));
  const std::string traced = files::read(trace_file).value_or("");
  EXPECT_NE(traced.find("history.json: I/O error"), std::string::npos) << traced;
  EXPECT_NE(traced.find("stats.json: I/O error"), std::string::npos) << traced;

  // Once the way is clear, the next save writes what failed, with no new change.
  std::filesystem::remove(path("history.tmp"));
  std::filesystem::remove(path("stats.tmp"));
  EXPECT_TRUE(IsOk(store().save_dirty()));
  EXPECT_EQ(store().save_health(), SaveHealth{});
  EXPECT_FALSE(store().needs_save());
  reopen();
  EXPECT_EQ(store().history(), (std::vector<Visit>{{"https://a.com/", "A", kT0, 1}}));
  EXPECT_EQ(store().blocked_total(), 1u);
}

TEST_F(DataStoreTest, DamagedFileThatCannotBeMovedAsideIsNotWrittenOver) {
  ASSERT_TRUE(files::write(path("history.json"), "damaged").is_ok());
  ASSERT_TRUE(files::write(path("history.json.invalid"), "n").is_ok());
  for (int i = 1; i < files::kMaxAsideNames; ++i) {
    const std::string name = "history.json.invalid." + std::to_string(i);
    ASSERT_TRUE(files::write(path(name.c_str()), "n").is_ok());
  }
  reopen();
  store().add_visit("https://a.com/", "");
  EXPECT_TRUE(store().save_dirty().is_io_error());
  EXPECT_EQ(files::read(path("history.json")), "damaged");
  EXPECT_TRUE(store().needs_save());
  EXPECT_EQ(store().save_health().failed_saves, 1u);

  ASSERT_TRUE(files::remove(path("history.json.invalid.7")));
  EXPECT_TRUE(IsOk(store().save_dirty()));
  EXPECT_EQ(files::read(path("history.json.invalid.7")), "damaged");
  reopen();
  EXPECT_EQ(store().history().size(), 1u);
}

TEST_F(DataStoreTest, UnreadableFileIsReportedAndKeptAside) {
  ASSERT_TRUE(files::make_dirs(path("downloads.json/inner")));
  reopen();
  EXPECT_TRUE(store().load().is_io_error());
  EXPECT_TRUE(store().downloads().empty());
  store().add_download("https://c.com/f", "/dl/f");
  EXPECT_TRUE(IsOk(store().save_dirty()));
  EXPECT_TRUE(std::filesystem::is_directory(path("downloads.json.unopened/inner")));
  reopen();
  EXPECT_TRUE(IsOk(store().load()));
  EXPECT_EQ(store().downloads().size(), 1u);
}

TEST_F(DataStoreTest, ReadersSeeOneConsistentView) {
  store().add_visit("https://a.com/", "A");
  store().toggle_bookmark("https://b.com/", "B");
  std::size_t seen = 0;
  store().read([&](const std::vector<Visit>& h, const std::vector<Bookmark>& b) {
    seen = h.size() + b.size();
  });
  EXPECT_EQ(seen, 2u);
  for (int i = 0; i < 45; ++i) store().toggle_bookmark("https://m" + std::to_string(i) + ".com/", "");
  auto first = store().first_bookmarks(40);
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(first[0].url, "https://b.com/");
}

}  // namespace
}  // namespace tovra

namespace tovra::testing {
namespace {

class DataClearTest : public DataDirTest {};

// Clearing from a moment on: an hour, a day, a week, or everything (0).
TEST_F(DataClearTest, ClearingByAgeTakesWhatIsNewerAndLeavesRunningDownloads) {
  const std::int64_t now = 1'700'000'000;
  struct Case {
    const char* range;
    std::uint64_t since;
    std::vector<std::string> history_left;
    std::vector<std::string> downloads_left;
  } cases[] = {
      {"hour", now - 3600, {"https://old.test/", "https://day.test/"}, {"old.bin", "day.bin", "running.bin"}},
      {"day", now - 86400, {"https://old.test/"}, {"old.bin", "running.bin"}},
      {"all", 0, {}, {"running.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    for (const char* name : {"history.json", "downloads.json"}) std::filesystem::remove(path(name));
    reopen();
    clock_.set_unix(now - 8 * 86400);
    store().add_visit("https://old.test/", "");
    store().add_download("https://d.test/old", "/dl/old.bin");
    store().finish_download("/dl/old.bin", std::nullopt, DownloadEnd::kDone, 1);
    clock_.set_unix(now - 7200);
    store().add_visit("https://day.test/", "");
    store().add_download("https://d.test/day", "/dl/day.bin");
    store().finish_download("/dl/day.bin", std::nullopt, DownloadEnd::kFailed);
    clock_.set_unix(now - 60);
    store().add_visit("https://hour.test/", "");
    store().add_download("https://d.test/hour", "/dl/hour.bin");
    store().finish_download("/dl/hour.bin", std::nullopt, DownloadEnd::kCancelled);
    store().add_download("https://d.test/running", "/dl/running.bin");
    clock_.set_unix(now);
    ASSERT_TRUE(IsOk(store().save_dirty()));

    store().clear_history_since(c.since);
    store().clear_downloads_since(c.since);
    ASSERT_TRUE(IsOk(store().save_dirty()));
    reopen();
    std::vector<std::string> history, downloads;
    for (const Visit& v : store().history()) history.push_back(v.url);
    for (const Download& d : store().downloads()) downloads.push_back(d.name);
    EXPECT_EQ(history, c.history_left);
    EXPECT_EQ(downloads, c.downloads_left) << "a download left running loads as failed, but stays";
  }
}

TEST_F(DataClearTest, OneEndedDownloadIsRemovedAndARunningOneIsNot) {
  store().add_download("https://d.test/a", "/dl/a.bin");
  store().add_download("https://d.test/a", "/dl/a.bin");
  store().finish_download("/dl/a.bin", std::nullopt, DownloadEnd::kFailed);  // the newer one
  EXPECT_TRUE(store().ended_download("/dl/a.bin"));
  EXPECT_TRUE(store().remove_download("/dl/a.bin"));
  ASSERT_EQ(store().downloads().size(), 1u);
  EXPECT_EQ(store().downloads()[0].state, "downloading");
  EXPECT_FALSE(store().remove_download("/dl/a.bin")) << "the running one stays";
  EXPECT_FALSE(store().ended_download("/dl/a.bin"));
  EXPECT_FALSE(store().remove_download("/dl/none.bin"));
}

TEST_F(DataClearTest, TheRateIsMeasuredOverASecondAndStartsAgainAfterAPause) {
  store().add_download("https://d.test/a", "/dl/a.bin");
  auto speed = [&] { return store().downloads().at(0).speed; };
  store().download_progress("/dl/a.bin", 0, 10'000'000);
  clock_.advance_ms(400);
  store().download_progress("/dl/a.bin", 400'000, 10'000'000);
  EXPECT_EQ(speed(), 0u) << "not yet a second of it";
  clock_.advance_ms(600);
  store().download_progress("/dl/a.bin", 1'000'000, 10'000'000);
  EXPECT_EQ(speed(), 1'000'000u);
  clock_.advance_ms(1000);
  store().download_progress("/dl/a.bin", 4'000'000, 10'000'000);
  EXPECT_EQ(speed(), 2'000'000u) << "smoothed: half the old rate and half the new";
  store().download_paused("/dl/a.bin", true);
  EXPECT_TRUE(store().downloads().at(0).paused);
  EXPECT_EQ(speed(), 0u);
  store().download_paused("/dl/a.bin", false);
  clock_.advance_ms(60'000);  // paused a minute: that time is not in the rate
  store().download_progress("/dl/a.bin", 4'000'000, 10'000'000);
  clock_.advance_ms(1000);
  store().download_progress("/dl/a.bin", 4'500'000, 10'000'000);
  EXPECT_EQ(speed(), 500'000u);
}

}  // namespace
}  // namespace tovra::testing
