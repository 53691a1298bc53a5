#include "blocker/lists.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "api/events.h"
#include "blocker/loopback_server.h"
#include "core/clock.h"
#include "core/files.h"
#include "core/trace.h"
#include "net/fetch.h"

namespace tovra::blocker {
namespace {

namespace fs = std::filesystem;

class RecordingProxy : public EventProxy {
 public:
  void post(AppEvent e) override {
    if (on_post) on_post();
    events.push_back(std::move(e));
  }
  std::vector<AppEvent> events;
  std::function<void()> on_post;
};

// A list body of more than 1000 bytes holding `rule`.
std::string list_text(const std::string& rule) {
  return "! Title: test\n" + rule + "\n" + std::string(1100, '!') + "\n";
}

void set_mtime(const std::string& path, std::int64_t sec, long nsec = 0) {
  timespec t[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TOVRA_TEST_TMP");
    data_ = (fs::path(base ? base : files::temp_dir()) /
             ("blocker-lists-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    fs::remove_all(data_);
    dir_ = lists_dir(data_);
    trace_ = files::join(data_, "trace.txt");
    set_trace_path_for_testing(trace_.c_str());
    ::setenv("TOVRA_TRACE", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("TOVRA_TRACE");
    set_trace_path_for_testing(nullptr);
    fs::remove_all(data_);
  }
  std::string traced() const { return files::read(trace_).value_or(""); }
  std::string path(std::string_view f) const { return files::join(dir_, f); }
  void write(std::string_view f, const std::string& text) { ASSERT_TRUE(files::write(path(f), text).is_ok()); }
  static bool blocks(EngineMatcher* m, const char* url) {
    return m && m->matches({url, "https://page.org/", RequestType::kImage});
  }
  static bool blocks(EngineSlot& s, const char* url) { return blocks(s.matcher(), url); }
  static bool blocks(std::shared_ptr<const Engine> e, const char* url) {
    if (!e) return false;
    EngineMatcher m(std::move(e));
    return blocks(&m, url);
  }

  std::string data_, dir_, trace_;
};

TEST_F(ListsTest, NoListMeansNoEngineEvenWithACache) {
  EXPECT_TRUE(fs::is_directory(dir_));
  write("engine2.bin", "whatever");
  EngineSlot slot;
  load_engine(slot, data_);
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_TRUE(load_cache(dir_).status().is_not_found());
  EXPECT_TRUE(build_engine(dir_).status().is_not_found());
}

TEST_F(ListsTest, StartUpUsesTheCacheOnlyWhileItIsNotOlderThanTheLists) {
  write("easylist.txt", list_text("||one.com^"));
  EngineSlot slot;
  load_engine(slot, data_);  // no cache yet: built here, so no page loads unfiltered
  EXPECT_TRUE(blocks(slot, "https://one.com/a"));
  EXPECT_EQ(traced().find("engine cache"), std::string::npos) << "no cache yet is no fault: " << traced();
  EXPECT_TRUE(load_cache(dir_).is_ok()) << "the build was written as the cache";

  // Same time as the newest list: the cache is used, even though the text changed.
  write("easylist.txt", list_text("||two.com^"));
  set_mtime(path("easylist.txt"), 1'700'000'000, 5);
  set_mtime(path("engine2.bin"), 1'700'000'000, 5);
  EngineSlot cached;
  load_engine(cached, data_);
  EXPECT_TRUE(blocks(cached, "https://one.com/a"));
  EXPECT_FALSE(blocks(cached, "https://two.com/a"));

  // A newer list: the cache is refused, saying why, and the lists are built.
  set_mtime(path("easylist.txt"), 1'700'000'000, 6);
  EngineSlot stale;
  load_engine(stale, data_);
  EXPECT_TRUE(blocks(stale, "https://two.com/a"));
  EXPECT_NE(traced().find("older than the lists"), std::string::npos) << traced();
}

TEST_F(ListsTest, DamagedCacheIsRefusedWithItsReasonAndRebuiltOffTheLoop) {
  write("easylist.txt", list_text("||one.com^"));
  testing::LoopbackServer server({});
  net::CurlFetcher fetcher;
  FakeClock clock(0, 1'800'000'000);
  struct Case {
    std::string bytes, reason;
  } cases[] = {{"short", "truncated"}, {std::string(4096, 'x'), "not an engine image"}};
  for (const Case& c : cases) {
    write("engine2.bin", c.bytes);
    set_mtime(path("easylist.txt"), 1'600'000'000);
    EngineSlot slot;
    load_engine(slot, data_);
    EXPECT_TRUE(blocks(slot, "https://one.com/a")) << "rebuilt at start-up";
    EXPECT_NE(traced().find(c.reason), std::string::npos) << traced();

    // A cache still unusable when the refresh runs (its write failed, or it
    // was damaged since) is rebuilt there, even with blocking off, where
    // nothing is fetched.
    write("engine2.bin", c.bytes);
    set_mtime(path("easylist.txt"), 1'600'000'000);
    slot.install(nullptr);
    RecordingProxy proxy;
    EXPECT_FALSE(refresh_lists(false, data_, fetcher, clock, proxy, *slot.handoff(),
                               {server.base(), server.base(), server.base()}));
    EXPECT_TRUE(server.paths().empty());
    ASSERT_EQ(proxy.events.size(), 1u);
    EXPECT_EQ(proxy.events[0].kind(), AppEvent::Kind::kEngineReload);
    ASSERT_TRUE(slot.install_offered());
    EXPECT_TRUE(blocks(slot, "https://one.com/a"));
    EXPECT_FALSE(slot.install_offered());  // taken once
    EXPECT_TRUE(load_cache(dir_).is_ok());
  }
}

TEST_F(ListsTest, UnreadableListsAreSkippedAndUblockListsAreTrusted) {
  write("easyprivacy.txt", "||bad.com^\n\xff\xfe not utf-8\n");
  write("ublock-filters.txt", list_text("||ub.com^"));
  Result<std::unique_ptr<Engine>> e = build_engine(dir_);
  ASSERT_TRUE(e.is_ok()) << e.status().to_string();
  std::shared_ptr<const Engine> engine = std::move(e).value();
  EXPECT_TRUE(blocks(engine, "https://ub.com/"));
  EXPECT_FALSE(blocks(engine, "https://bad.com/"));
  // Trust follows the publisher: every list of the uBlock project, no other.
  for (const char* file : {"ublock-filters.txt", "ublock-badware.txt", "annoyances-cookies.txt"})
    EXPECT_EQ(list_permission(file), 1) << file;
  for (const char* file : {"easylist.txt", "easyprivacy.txt", "ublock-unknown.txt", "resources.json"})
    EXPECT_EQ(list_permission(file), 0) << file;
}

TEST_F(ListsTest, NewResourcesTakeEffectWithoutARebuild) {
  write("easylist.txt", list_text("site.com##+js(noop)"));
  ASSERT_TRUE(build_engine(dir_).is_ok());
  EngineSlot slot;
  load_engine(slot, data_);
  EXPECT_TRUE(slot.matcher()->cosmetic_resources("https://site.com/").injected_script.empty());
  auto cache_time = fs::last_write_time(path("engine2.bin"));
  write("resources.json",
        "[{\"name\":\"noop.js\",\"kind\":{\"mime\":\"application/javascript\"},"
        "\"content\":\"ZnVuY3Rpb24gbm9vcCgpIHt9\"}]");  // function noop() {}
  load_engine(slot, data_);
  EXPECT_NE(slot.matcher()->cosmetic_resources("https://site.com/").injected_script.find("noop();"),
            std::string::npos);
  EXPECT_EQ(fs::last_write_time(path("engine2.bin")), cache_time);
}

TEST_F(ListsTest, TheCookieListMayUseTrustedScriptletsAndEasyListMayNot) {
  write("annoyances-cookies.txt", list_text("cookies.com##+js(trusted-click)"));
  write("easylist.txt", list_text("easy.com##+js(trusted-click)"));
  write("resources.json",
        "[{\"name\":\"trusted-click.js\",\"aliases\":[\"trusted-click\"],\"kind\":{\"mime\":\"application/javascript\"},"
        "\"content\":\"ZnVuY3Rpb24gdHJ1c3RlZENsaWNrKCkge30=\"}]");  // function trustedClick() {}
  ASSERT_TRUE(build_engine(dir_).is_ok());
  EngineSlot slot;
  load_engine(slot, data_);
  EXPECT_NE(slot.matcher()->cosmetic_resources("https://cookies.com/").injected_script.find("trustedClick("),
            std::string::npos);
  EXPECT_TRUE(slot.matcher()->cosmetic_resources("https://easy.com/").injected_script.empty());
}

// A rule whose scriptlet resources.json lacks is said once, when the
// resources load, however many pages it would have run on.
TEST_F(ListsTest, AScriptletWithoutItsResourceIsTracedOnceWhenResourcesLoad) {
  write("easylist.txt", list_text("a.com##+js(noop)\na.com##+js(gone-away, 1)\nb.com##+js(gone-away, 2)"));
  write("resources.json",
        "[{\"name\":\"noop.js\",\"kind\":{\"mime\":\"application/javascript\"},"
        "\"content\":\"ZnVuY3Rpb24gbm9vcCgpIHt9\"}]");  // function noop() {}
  EngineSlot slot;
  load_engine(slot, data_);
  ASSERT_NE(slot.matcher(), nullptr);
  for (const char* page : {"https://a.com/", "https://b.com/", "https://a.com/2"}) {
    slot.matcher()->cosmetic_resources(page);
  }
  const std::string t = traced();
  const std::string line = "scriptlets without a resource: 1 (gone-away)";
  EXPECT_NE(t.find(line), std::string::npos) << t;
  EXPECT_EQ(t.find(line), t.rfind(line)) << t;
}

TEST(Utf8, RejectsMalformedSequences) {
  EXPECT_TRUE(valid_utf8("plain ascii \xc3\xb8 \xe2\x82\xac \xf0\x9f\x98\x80"));
  EXPECT_FALSE(valid_utf8("\xc3"));
  EXPECT_FALSE(valid_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
}

class RefreshTest : public ListsTest {
 protected:
  ListBases bases(const testing::LoopbackServer& s) const { return {s.base(), s.base(), s.base()}; }
};

TEST_F(RefreshTest, FetchesStaleFilesInOrderAndOffersTheirEngine) {
  const std::string big = list_text("||fresh.com^");
  std::map<std::string, testing::LoopbackServer::Reply> routes;
  for (const ListSource& l : FILTER_LISTS) routes[std::string(l.path)] = {200, big};
  routes["/uAssets/filters/privacy.txt"] = {200, std::string(1000, 'a')};  // too short
  routes["/uAssets/filters/badware.txt"] = {200, std::string(1001, 'b')};  // just long enough
  routes["/uAssets/filters/annoyances-cookies.txt"] = {404, big};
  routes[std::string(RESOURCES_SOURCE.path)] = {200, "\xff" + big};  // not UTF-8
  testing::LoopbackServer server(routes);

  FakeClock clock(0, 1'800'000'000);
  write("easylist.txt", "old");
  set_mtime(path("easylist.txt"), 1'800'000'000 - 3600);  // fresh: kept
  write("easyprivacy.txt", "old");
  set_mtime(path("easyprivacy.txt"), 1'800'000'000 - 259'200);  // exactly three days: stale
  write("ublock-filters.txt", "old");
  set_mtime(path("ublock-filters.txt"), 1'800'000'000 + 600);  // in the future: stale
  write("ublock-privacy.txt", "old");
  set_mtime(path("ublock-privacy.txt"), 1'700'000'000);

  RecordingProxy proxy;
  net::CurlFetcher fetcher;
  EngineHandoff handoff;
  EXPECT_TRUE(refresh_lists(true, data_, fetcher, clock, proxy, handoff, bases(server)));
  EXPECT_EQ(server.paths(),
            (std::vector<std::string>{"/easylist/easyprivacy.txt", "/uAssets/filters/filters.txt",
                                      "/uAssets/filters/privacy.txt", "/uAssets/filters/badware.txt",
                                      "/uAssets/filters/annoyances-cookies.txt",
                                      std::string(RESOURCES_SOURCE.path)}));
  EXPECT_EQ(*files::read(path("easylist.txt")), "old");
  EXPECT_EQ(*files::read(path("easyprivacy.txt")), big);
  EXPECT_EQ(*files::read(path("ublock-filters.txt")), big);
  EXPECT_EQ(*files::read(path("ublock-privacy.txt")), "old");
  EXPECT_EQ(*files::read(path("ublock-badware.txt")), std::string(1001, 'b'));
  EXPECT_FALSE(files::exists(path("annoyances-cookies.txt")));
  EXPECT_FALSE(files::exists(path("resources.json")));
  // One reload for the engine of the lists found on disk, which had no
  // cache, and one for the engine of the fetched lists, which is the one
  // left in the hand-off and in the cache.
  ASSERT_EQ(proxy.events.size(), 2u);
  for (const AppEvent& e : proxy.events) EXPECT_EQ(e.kind(), AppEvent::Kind::kEngineReload);
  EXPECT_TRUE(blocks(handoff.take(), "https://fresh.com/"));
  EXPECT_EQ(handoff.take(), nullptr);
  auto cache = Engine::load_file(path("engine2.bin"));  // the lists' times here are fake
  ASSERT_TRUE(cache.is_ok()) << cache.status().to_string();
  EXPECT_TRUE(blocks(std::move(cache).value(), "https://fresh.com/"));
}

TEST_F(RefreshTest, WithoutAUsableCacheTheEngineIsBuiltBeforeAnyDownload) {
  write("easylist.txt", list_text("||disk.com^"));
  testing::LoopbackServer server({});  // every answer 404
  FakeClock clock(0, 1'800'000'000);
  RecordingProxy proxy;
  std::size_t fetched_before_reload = 99;
  proxy.on_post = [&] { fetched_before_reload = server.paths().size(); };
  net::CurlFetcher fetcher;
  EngineHandoff handoff;
  EXPECT_FALSE(refresh_lists(true, data_, fetcher, clock, proxy, handoff, bases(server)));
  EXPECT_EQ(fetched_before_reload, 0u);
  ASSERT_EQ(proxy.events.size(), 1u);
  EXPECT_TRUE(blocks(handoff.take(), "https://disk.com/"));
  EXPECT_TRUE(load_cache(dir_).is_ok());
  // With the cache in place, a later pass builds nothing.
  EXPECT_FALSE(refresh_lists(true, data_, fetcher, clock, proxy, handoff, bases(server)));
  EXPECT_EQ(proxy.events.size(), 1u);
  EXPECT_EQ(handoff.take(), nullptr);
}



TEST_F(RefreshTest, NothingChangedMeansNoReloadAndBlockingOffMeansNoDownload) {
  testing::LoopbackServer server({});
  FakeClock clock(0, 1'800'000'000);
  RecordingProxy proxy;
  net::CurlFetcher fetcher;
  EngineHandoff handoff;
  EXPECT_FALSE(refresh_lists(false, data_, fetcher, clock, proxy, handoff, bases(server)));
  EXPECT_TRUE(server.paths().empty());
  EXPECT_FALSE(refresh_lists(true, data_, fetcher, clock, proxy, handoff, bases(server)));
  EXPECT_EQ(server.paths().size(), 7u);  // every file missing, every answer 404
  EXPECT_TRUE(proxy.events.empty());
}

TEST_F(RefreshTest, OverlongBodyIsRefused) {
  testing::LoopbackServer server({{"/easylist/easylist.txt", {200, std::string(kMaxListBytes + 1, 'x')}},
                                  {"/easylist/easyprivacy.txt", {200, std::string(kMaxListBytes, 'y')}}});
  FakeClock clock(0, 1'800'000'000);
  RecordingProxy proxy;
  net::CurlFetcher fetcher;
  EngineHandoff handoff;
  refresh_lists(true, data_, fetcher, clock, proxy, handoff, bases(server));
  EXPECT_FALSE(files::exists(path("easylist.txt")));
  EXPECT_EQ(files::read(path("easyprivacy.txt"))->size(), kMaxListBytes);
}

}  // namespace
}  // namespace tovra::blocker
