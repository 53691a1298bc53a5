// Crash consistency: the real browser is killed with SIGKILL at a random
// moment while scripted messages keep it saving settings, the session,
// history, bookmarks, downloads and statistics. After every kill each file
// must read back whole (sealed files through the vault with the run's key,
// settings.json through its parser), and what one run left must still be
// there after the next run has saved over it.
//   TOVRA_CRASH_ITERATIONS  kills in the run (default 4; scripts/crash_run.sh
//                           runs 1 000)
//   TOVRA_CRASH_SEED        the random seed, printed with every failure
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "core/files.h"
#include "data/data_store.h"
#include "e2e/harness.h"
#include "settings/settings.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

unsigned env_number(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

// What the files held after one kill; each later kill must keep all of it.
struct Kept {
  std::set<std::string> history, bookmarks, downloads;
  std::uint64_t blocked = 0;
  std::size_t session_tabs = 0;
};

template <typename T>
std::set<std::string> urls_of(const std::vector<T>& list) {
  std::set<std::string> out;
  for (const auto& r : list) out.insert(r.url);
  return out;
}

// Reads every file of the data directory after a kill and checks it against
// what the previous kill left. Fails the test with `where` on any loss.
Kept check_files(const TempDir& dir, const std::string& data, const Kept& before, const std::string& where) {
  Kept now;
  // settings.json is plain: whole old or whole new text, never a mix.
  if (files::exists(files::join(data, "settings.json"))) {
    auto text = files::read(files::join(data, "settings.json"));
    EXPECT_TRUE(text) << where;
    auto s = text ? parse_settings(*text) : std::nullopt;
    EXPECT_TRUE(s) << where << ": settings.json does not parse";
    if (s) {
      EXPECT_TRUE(s->theme == "dark" || s->theme == "light" || s->theme == "auto") << where;
      EXPECT_TRUE(s->block_ads) << where << ": settings.json lost its content";
    }
  }
  auto sealed = [&](const char* name) -> std::optional<std::string> {
    if (!files::exists(files::join(data, name))) return std::nullopt;
    auto text = read_data_file(dir, data, name);
    EXPECT_TRUE(text) << where << ": " << name << " does not open";
    return text;
  };
  if (auto text = sealed("history.json")) {
    auto list = parse_history(*text);
    EXPECT_TRUE(list) << where << ": history.json does not parse";
    if (list) now.history = urls_of(*list);
    if (list && list->size() < kHistoryCap) {
      for (const auto& u : before.history) EXPECT_TRUE(now.history.count(u)) << where << ": history lost " << u;
    }
  } else {
    EXPECT_TRUE(before.history.empty()) << where << ": history.json vanished";
  }
  if (auto text = sealed("bookmarks.json")) {
    auto list = parse_bookmarks(*text);
    EXPECT_TRUE(list) << where << ": bookmarks.json does not parse";
    if (list) now.bookmarks = urls_of(*list);
    for (const auto& u : before.bookmarks) EXPECT_TRUE(now.bookmarks.count(u)) << where << ": bookmark lost " << u;
  } else {
    EXPECT_TRUE(before.bookmarks.empty()) << where << ": bookmarks.json vanished";
  }
  if (auto text = sealed("downloads.json")) {
    auto list = parse_downloads(*text);
    EXPECT_TRUE(list) << where << ": downloads.json does not parse";
    if (list) now.downloads = urls_of(*list);
    if (list && list->size() < kDownloadCap) {
      for (const auto& u : before.downloads) EXPECT_TRUE(now.downloads.count(u)) << where << ": download lost " << u;
    }
  } else {
    EXPECT_TRUE(before.downloads.empty()) << where << ": downloads.json vanished";
  }
  if (auto text = sealed("stats.json")) {
    auto stats = parse_stats(*text);
    EXPECT_TRUE(stats) << where << ": stats.json does not parse";
    if (stats) now.blocked = stats->blocked;
    EXPECT_GE(now.blocked, before.blocked) << where << ": blocked count went back";
  } else {
    EXPECT_EQ(before.blocked, 0u) << where << ": stats.json vanished";
  }
  if (auto text = sealed("session.json")) {
    auto s = parse_session(*text);
    EXPECT_TRUE(s) << where << ": session.json does not parse";
    if (s) now.session_tabs = s->tabs.size();
    // No run closes a tab: a restored session can only grow.
    EXPECT_GE(now.session_tabs, before.session_tabs) << where << ": the session lost tabs";
  } else {
    EXPECT_EQ(before.session_tabs, 0u) << where << ": session.json vanished";
  }
  return now;
}

TEST(Crash, EveryFileReadsBackWholeAfterAKillAndTheNextRunKeepsIt) {
  const unsigned iterations = env_number("TOVRA_CRASH_ITERATIONS", 4);
  const unsigned seed = env_number("TOVRA_CRASH_SEED", std::random_device{}());
  std::mt19937 rng(seed);
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  TempDir dir;
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  // Blocking on, with a list of our own, so the statistics move too; the list
  // is padded past the size a stored list must have.
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true}").is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"),
                           "! Title: crash\n/crash-ad.js\n" + std::string(1100, '!') + "\n")
                  .is_ok());
  HttpResponse ad;
  ad.content_type = "text/javascript";
  ad.body = "window.ad = 1;";
  http.route("/crash-ad.js", ad);
  http.route("/start", html(solid_page("Start", "#ffffff")));

  Kept kept;
  unsigned completed = 0;
  auto report = [&](unsigned done) {
    std::printf("crash: %u of %u kills, files whole after each (seed %u); kept %zu visits, %zu bookmarks, "
                "%zu downloads, %llu blocked, %zu session tabs\n",
                done, iterations, seed, kept.history.size(), kept.bookmarks.size(), kept.downloads.size(),
                static_cast<unsigned long long>(kept.blocked), kept.session_tabs);
    std::fflush(stdout);
  };
  for (unsigned i = 0; i < iterations; ++i) {
    const std::string where = "kill " + std::to_string(i) + " (seed " + std::to_string(seed) + ")";
    const std::string n = std::to_string(i);
    // Unique addresses each run, so every bookmark toggle adds one.
    const std::string a = "/a" + n, b = "/b" + n, file = "/f" + n + ".bin";
    http.route(a, html(solid_page("A" + n, "#ffffff")));
    http.route(b, html("<!doctype html><title>B" + n + "</title><script src=\"/crash-ad.js\"></script>"));
    HttpResponse dl;
    dl.content_type = "application/octet-stream";
    dl.body = std::string(2000, 'z');
    dl.headers = {{"Content-Disposition", "attachment; filename=\"f" + n + ".bin\""}};
    http.route(file, dl);
    auto go = [&](const std::string& path) { return "{\"t\":\"go\",\"v\":\"" + http.url(path) + "\"}"; };
    auto theme = [&](const char* t) { return std::string("{\"t\":\"set\",\"k\":\"theme\",\"v\":\"") + t + "\"}"; };
    const std::string msgs = "[" + go(a) + ",{\"t\":\"key\",\"k\":\"d\"}," + theme(i % 2 ? "dark" : "light") + "," +
                             go(b) + "," + go(file) + ",{\"t\":\"key\",\"k\":\"d\"}," +
                             theme(i % 2 ? "light" : "dark") + "]";
    std::map<std::string, std::string> env{{"TOVRA_TEST_MSGS", msgs}, {"TOVRA_TEST_MSGS_DELAY", "2"}};
    // The first run opens a tab; later runs restore the session instead.
    if (i == 0) env["TOVRA_START"] = http.url("/start");
    Browser browser(x, dir, env);
    // Messages run from 2 s to about 7 s, and a save follows 4 s after a
    // change: a kill anywhere in 0.5-12 s lands before, during and between saves.
    // The last kill comes after the first save has certainly been made, so
    // a seed whose kills all land early still leaves data to check.
    std::uniform_int_distribution<int> when(i + 1 == iterations ? 9000 : 500, 12000);
    std::this_thread::sleep_for(std::chrono::milliseconds(when(rng)));
    ASSERT_EQ(::kill(browser.pid(), SIGKILL), 0) << where;
    EXPECT_FALSE(browser.wait_exit(30s)) << where << ": the browser ended before the kill\n" << browser.output();
    kept = check_files(dir, data, kept, where);
    if (::testing::Test::HasFailure()) {
      // Keep the browser's folders and trace to see what the kill left.
      const std::string keep = dir.path() + "-failed";
      for (const char* part : {"data", "config", "tmp"}) {
        std::error_code ec;
        std::filesystem::create_directories(keep + "/" + part, ec);
        std::filesystem::copy(dir.path() + "/" + part, keep + "/" + part, std::filesystem::copy_options::recursive,
                              ec);
      }
      std::printf("crash: files kept in %s\n", keep.c_str());
      break;
    }
    if (++completed % 25 == 0) report(completed);  // progress for the long run's log
  }
  report(completed);
  // The data must have moved at all, or the kills proved nothing.
  if (iterations >= 4) {
    EXPECT_FALSE(kept.history.empty());
    EXPECT_FALSE(kept.bookmarks.empty());
  }
}

}  // namespace
}  // namespace tovra::e2e
