// The resource governor in the real window: a background tab falls asleep,
// is unloaded after its time asleep and loads again when selected; memory
// over the cap, or a system short of memory, unloads the oldest background tab.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// A page that asks the server for "/ping" twice a second while it runs.
std::string pinging_page(const std::string& title) {
  return solid_page(title, "#ffffff", "setInterval(function(){fetch('/ping?'+Date.now())},500);");
}

std::size_t pings(const HttpServer& http) {
  const auto r = http.requests();
  return static_cast<std::size_t>(
      std::count_if(r.begin(), r.end(), [](const HttpRequest& q) { return q.path.rfind("/ping", 0) == 0; }));
}

TEST(Governor, BackgroundTabSleepsIsUnloadedAndLoadsAgainWhenSelected) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/a", html(pinging_page("A")));
  http.route("/b", html(solid_page("B", "#ffffff")));
  TempDir dir;
  write_settings(dir, R"({"block_ads":false,"preset":"custom","sleep_after_s":0,"unload_after_min":1,"ram_cap_mb":0,)"
                      R"("auto_pressure":false,"game_mode":false,"sleep_minimized":false})");
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/a") + "," + http.url("/b")},
                   {"TOVRA_TEST_MSGS", R"([{"t":"tab","id":1,"v":"select"}])"},
                   {"TOVRA_TEST_MSGS_DELAY", "82"}});
  // Tab 1 runs in the background (timers slowed, not stopped) until its page
  // is ten seconds old; then it is frozen and its pings stop.
  ASSERT_TRUE(eventually([&] { return pings(http) >= 3; }, 20s)) << dump(http);
  bool quiet = false;
  for (int i = 0; i < 10 && !quiet; ++i) {
    const std::size_t before = pings(http);
    std::this_thread::sleep_for(3s);
    quiet = pings(http) == before;
  }
  ASSERT_TRUE(quiet) << "the background tab kept running";
  ASSERT_TRUE(browser.wait_trace_line("tab 1 asleep 1 min: unloading", 75s)) << browser.output();

  // Selected again, the unloaded tab loads its address anew and runs.
  const std::size_t before = pings(http);
  const std::string start = "tab 1 start " + http.url("/a");
  ASSERT_TRUE(browser.wait_trace([&](const std::string& l) { return l == start; }, 5s));
  ASSERT_TRUE(eventually(
      [&] {
        const auto lines = browser.trace();
        return std::count(lines.begin(), lines.end(), start) == 2;
      },
      20s))
      << browser.output();
  EXPECT_TRUE(eventually([&] { return pings(http) > before + 2; }, 10s));
}

TEST(Governor, MemoryOverTheCapOrAShortSystemUnloadsTheOldestBackgroundTabFirst) {
  struct Case {
    const char* settings;
    const char* load;
    const char* reason;
  };
  for (const Case& c : {Case{R"({"block_ads":false,"preset":"custom","ram_cap_mb":300,"suspend_tabs":false})", "10", "RAM "},
                        Case{R"({"block_ads":false,"preset":"custom","ram_cap_mb":0,"suspend_tabs":false})", "90",
                             "system memory 90 % used"}}) {
    SCOPED_TRACE(c.reason);
    XServer x;
    ASSERT_TRUE(x.ok());
    HttpServer http;
    // Each page keeps 120 MB of its own, so three of them pass the 300 MB
    // cap and unloading two brings the browser back under it.
    for (const char* p : {"/a", "/b", "/c"})
      http.route(p, html(solid_page(p, "#ffffff", "window.kept=new Uint8Array(120e6).fill(1);")));
    TempDir dir;
    write_settings(dir, c.settings);
    Browser browser(x, dir,
                    {{"TOVRA_START", http.url("/a") + "," + http.url("/b") + "," + http.url("/c")},
                     {"TOVRA_TEST_LOAD", c.load}});
    auto unloading = [&](const std::string& l) { return l.find(": unloading tab ") != std::string::npos; };
    ASSERT_TRUE(eventually(
        [&] {
          const auto lines = browser.trace();
          return std::count_if(lines.begin(), lines.end(), unloading) >= 2;
        },
        30s))
        << browser.trace_text();
    std::this_thread::sleep_for(5s);  // further ticks find only the open tab
    std::vector<std::string> lines = browser.trace();
    lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const auto& l) { return !unloading(l); }),
                lines.end());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(c.reason, 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(": unloading tab 1")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(": unloading tab 2")) << lines[1];
  }
}

}  // namespace
}  // namespace tovra::e2e
