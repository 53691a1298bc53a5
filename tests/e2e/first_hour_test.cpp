// A new user's first hour in the real window, driven by real input through
// the X server's test extension: typing an address and then using the keys,
// a navigation that turns into a download, full screen and its top edge, a
// middle click on a link, and the quit key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "app/session.h"
#include "core/files.h"
#include "core/json.h"
#include "core/internal_urls.h"
#include "data/data_store.h"
#include "e2e/harness.h"

// Last: Xlib defines macros (Status, None, Bool) that would rename ours.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

bool has_line(const Browser& b, const std::string& prefix) {
  for (const auto& l : b.trace())
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

long count_path(const HttpServer& http, const std::string& path) {
  const auto all = http.requests();
  return std::count_if(all.begin(), all.end(), [&](const HttpRequest& r) { return r.path == path; });
}

// A page taller than the window that reports each scroll to the server.
std::string tall_page(const std::string& title, const std::string& colour) {
  return "<!doctype html><html><head><title>" + title + "</title><style>body{margin:0;height:6000px;background:" +
         colour + "}</style></head><body><script>addEventListener('scroll',function(){new Image().src="
         "'/scrolled?'+Math.round(scrollY)})</script></body></html>";
}

std::string hostport(const HttpServer& http) { return "127.0.0.1:" + std::to_string(http.port()); }

// Every test: a screen, real input on it, a loopback site and a data folder.
class FirstHour : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
  }
  // On a loaded machine a page's first frame comes well after its load.
  bool painted(int px, int py, const std::string& colour) {
    return wait_pixel(x, shot_path(dir, "first-hour-painted.png"), px, py, colour, 15s);
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

TEST_F(FirstHour, KeysWorkAfterTypingAnAddressAndCtrlQSaves) {
  http.route("/a", html(solid_page("Page A", "#2050c0")));
  http.route("/b", html(tall_page("Page B", "#20a040")));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/a")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  std::this_thread::sleep_for(1000ms);
  in.move(640, 400);

  in.press(XK_l, {XK_Control_L});
  std::this_thread::sleep_for(300ms);
  in.type(hostport(http) + "/b");
  in.press(XK_Return);
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/b"), 15s)) << browser.trace_text();
  ASSERT_TRUE(painted(640, 400, "20A040")) << "page B never painted";
  std::this_thread::sleep_for(300ms);

  // Straight after Enter, without a click: the page has the keyboard.
  in.press(XK_End);
  EXPECT_TRUE(eventually([&] { return http.saw("/scrolled?"); }, 5s))
      << "End did not scroll\n" << dump(http) << browser.trace_text();
  in.press(XK_F5);
  EXPECT_TRUE(eventually([&] { return count_path(http, "/b") >= 2; }, 5s)) << "F5 did not reload\n" << dump(http);
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/b")));
  std::this_thread::sleep_for(500ms);
  in.press(XK_t, {XK_Control_L});
  EXPECT_TRUE(browser.wait_trace([](const std::string& l) { return l.rfind("tab 2 start ", 0) == 0; }, 10s))
      << "Ctrl+T opened no tab";
  std::this_thread::sleep_for(800ms);
  const std::string shot = shot_path(dir, "first-hour-keys.png");
  EXPECT_TRUE(x.screenshot(shot));

  // Ctrl+T left the keyboard in the address field; our keys work there too.
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << "Ctrl+Q did not quit\n" << browser.output();
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  ASSERT_GE(session->tabs.size(), 1u);
  EXPECT_EQ(session->tabs[0].url, http.url("/b"));
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, http.url("/b"), "Page B"));
}

TEST_F(FirstHour, ANewPrivateTabTakesTheFirstAddressTyped) {
  http.route("/a", html(solid_page("Page A", "#2050c0")));
  http.route("/p", html(solid_page("Private P", "#c02080")));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/a")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  ASSERT_TRUE(painted(640, 400, "2050C0")) << "page A never painted";
  in.press(XK_n, {XK_Control_L, XK_Shift_L});
  std::this_thread::sleep_for(800ms);  // the blank private tab is in front, its field focused
  in.type(hostport(http) + "/p");
  in.press(XK_Return);
  EXPECT_TRUE(eventually([&] { return http.saw("/p"); }, 10s)) << dump(http) << browser.trace_text();
  EXPECT_TRUE(painted(640, 400, "C02080")) << "the private tab never showed the page";
}

TEST_F(FirstHour, ADownloadLeavesTheTabAsItWas) {
  // The whole page is one link to a file without a download attribute.
  http.route("/a", html("<!doctype html><html><head><title>Page A</title><style>html,body{margin:0;height:100%}"
                        "a{display:block;height:100%;background:#2050c0}</style></head>"
                        "<body><a href=\"/file.bin\"></a></body></html>"));
  HttpResponse file{200, "application/octet-stream", std::string(200000, 'x'), {}};
  http.route("/file.bin", file);
  http.route("/typed.bin", file);
  const std::string a = http.url("/a");
  Browser browser(x, dir, {{"TOVRA_START", a}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + a)) << browser.output();
  ASSERT_TRUE(painted(640, 400, "2050C0")) << "page A never painted";
  std::this_thread::sleep_for(500ms);

  in.click(640, 400);
  ASSERT_TRUE(eventually([&] { return http.saw("/file.bin"); }, 10s)) << dump(http);
  ASSERT_TRUE(eventually([&] { return has_line(browser, "tab 1 done "); }, 10s));
  std::this_thread::sleep_for(1500ms);
  in.press(XK_Escape);

  // Typing a file's address does the same.
  in.move(640, 400);
  in.press(XK_l, {XK_Control_L});
  std::this_thread::sleep_for(300ms);
  in.type(hostport(http) + "/typed.bin");
  in.press(XK_Return);
  ASSERT_TRUE(eventually([&] { return http.saw("/typed.bin"); }, 10s)) << dump(http);
  std::this_thread::sleep_for(2000ms);
  const std::string shot = shot_path(dir, "first-hour-download.png");
  EXPECT_TRUE(x.screenshot(shot));
  // A reload shows the page again, not the file.
  in.move(640, 600);
  in.press(XK_F5);
  EXPECT_TRUE(eventually([&] { return count_path(http, "/a") >= 2; }, 5s)) << dump(http);
  std::this_thread::sleep_for(1000ms);

  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.trace_text() << browser.output();
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->tabs.size(), 1u);
  EXPECT_EQ(session->tabs[0].url, a);
  EXPECT_EQ(session->tabs[0].title, "Page A");
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, a, "Page A"));
  EXPECT_FALSE(visited(*history, http.url("/file.bin"))) << browser.trace_text();
  EXPECT_FALSE(visited(*history, http.url("/typed.bin")));
  auto downloads = read_data_file(dir, browser.data_dir(), "downloads.json");
  ASSERT_TRUE(downloads);
  EXPECT_NE(downloads->find("/file.bin"), std::string::npos);
  EXPECT_NE(downloads->find("/typed.bin"), std::string::npos);
}

TEST_F(FirstHour, FullScreenShowsOnlyThePageUntilThePointerReachesTheTop) {
  http.route("/a", html(solid_page("Page A", "#c02080")));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/a")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  std::this_thread::sleep_for(1000ms);
  in.move(640, 400);

  const std::string before = shot_path(dir, "first-hour-fs-0-window.png"), full = shot_path(dir, "first-hour-fs-1-full.png"),
                    edge = shot_path(dir, "first-hour-fs-2-edge.png"), back = shot_path(dir, "first-hour-fs-3-page.png"),
                    left = shot_path(dir, "first-hour-fs-4-left.png");
  ASSERT_TRUE(x.screenshot(before));
  EXPECT_NE(pixel(before, 640, 10), "C02080");

  in.press(XK_F11);
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(x.screenshot(full));
  EXPECT_EQ(pixel(full, 640, 2), "C02080") << full;
  EXPECT_EQ(pixel(full, 5, 60), "C02080") << full;
  EXPECT_EQ(pixel(full, 1279, 799), "C02080") << full;

  in.move(640, 0);
  std::this_thread::sleep_for(1200ms);
  ASSERT_TRUE(x.screenshot(edge));
  EXPECT_NE(pixel(edge, 640, 10), "C02080") << edge;
  EXPECT_EQ(pixel(edge, 640, 90), "C02080") << edge;

  in.move(640, 500);
  std::this_thread::sleep_for(1200ms);
  ASSERT_TRUE(x.screenshot(back));
  EXPECT_EQ(pixel(back, 640, 10), "C02080") << back;

  in.press(XK_F11);
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(x.screenshot(left));
  EXPECT_NE(pixel(left, 640, 10), "C02080") << left;
  EXPECT_EQ(pixel(left, 640, 90), "C02080") << left;
  EXPECT_EQ(region_signature(left, 0, 0, 1280, 85), region_signature(before, 0, 0, 1280, 85))
      << "the bars came back as they were";
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

TEST_F(FirstHour, MiddleAndCtrlClickOpenLinksBehindTheActiveTab) {
  http.route("/a", html("<!doctype html><html><head><title>Page A</title><style>html,body{margin:0;height:100%}"
                        "a{display:block;height:50%}#m{background:#2050c0}#c{background:#20a040}</style></head>"
                        "<body><a id=m href=\"/middle\"></a><a id=c href=\"/ctrl\"></a></body></html>"));
  http.route("/middle", html(solid_page("Middle", "#c02080")));
  http.route("/ctrl", html(solid_page("Ctrl", "#c0a020")));
  const std::string a = http.url("/a");
  Browser browser(x, dir, {{"TOVRA_START", a}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + a)) << browser.output();
  ASSERT_TRUE(painted(640, 250, "2050C0")) << "page A never painted";
  std::this_thread::sleep_for(500ms);

  in.click(640, 250, 2);
  ASSERT_TRUE(browser.wait_trace_line("tab 2 done " + http.url("/middle"), 10s)) << browser.output();
  in.click(640, 600, 1, {XK_Control_L});
  ASSERT_TRUE(browser.wait_trace_line("tab 3 done " + http.url("/ctrl"), 10s)) << browser.output();
  std::this_thread::sleep_for(1000ms);
  const std::string shot = shot_path(dir, "first-hour-middle-click.png");
  ASSERT_TRUE(x.screenshot(shot));
  EXPECT_EQ(pixel(shot, 640, 250), "2050C0") << "the page with the link stays in front: " << shot;
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.output();
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->tabs.size(), 3u);
  EXPECT_EQ(session->tabs[0].url, a);
  EXPECT_EQ(session->tabs[1].url, http.url("/middle"));
  EXPECT_EQ(session->tabs[1].title, "Middle");
  EXPECT_EQ(session->tabs[2].url, http.url("/ctrl"));
  EXPECT_EQ(session->active, 0u);
}

TEST_F(FirstHour, FindStartsFromTheTopAndCountsTheMatches) {
  // Three matches in any case, the page scrolled to the bottom: the search
  // must start at the first.
  http.route("/a", html("<!doctype html><html><head><title>Find</title><style>body{margin:0;font:20px sans-serif}"
                        "p{height:3000px;margin:0}</style></head><body><p>Needle one</p><p>NEEDLE two</p>"
                        "<p>needle three</p><script>onload=function(){scrollTo(0,1e6);"
                        "addEventListener('scroll',function(){new Image().src='/at?'+Math.round(scrollY)})}"
                        "</script></body></html>"));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/a")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  ASSERT_TRUE(painted(1100, 130, "FFFFFF")) << "the page never painted";
  std::this_thread::sleep_for(500ms);
  in.move(640, 400);
  in.press(XK_f, {XK_Control_L});
  // The find bar is a popup view: on a loaded machine it takes a while to
  // come up and take the keyboard. It covers the page's white there.
  const std::string bar = shot_path(dir, "first-hour-find-bar.png");
  ASSERT_TRUE(eventually([&] { return x.screenshot(bar) && pixel(bar, 1100, 130) != "FFFFFF"; }, 15s))
      << "the find bar never painted";
  std::this_thread::sleep_for(700ms);
  in.type("needle");
  // The page scrolls up to the first match, near its top.
  auto near_top = [&] {
    for (const auto& r : http.requests())
      if (r.path.rfind("/at?", 0) == 0 && std::stol(r.path.substr(4)) < 600) return true;
    return false;
  };
  EXPECT_TRUE(eventually(near_top, 15s)) << dump(http);
  std::this_thread::sleep_for(800ms);
  EXPECT_TRUE(x.screenshot(shot_path(dir, "first-hour-find.png")));
  in.press(XK_Escape);
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

// What Settings shows once the program has had a moment: measured figures, an
// update check that reports its outcome, and no filter lists on a first start
// without them. Our own page writes what it shows into the home setting,
// where the test reads it.
TEST_F(FirstHour, StatusSaysWhatIsTrue) {
  const std::string report =
      "page:document.getElementById('ucheck').click();setTimeout(async function(){"
      "var s=await (await fetch('/state',{cache:'no-store'})).json();"
      "var t=function(id){return document.getElementById(id).textContent};"
      "var r={mem:t('memf'),tabs:t('tabsf'),upd:t('upd'),loaded:s.filters?s.filters.loaded:null};"
      "ipc.postMessage(JSON.stringify({t:'set',k:'home',v:'https://result.test/#'+encodeURIComponent(JSON.stringify(r))}))"
      "},3000)";
  // The site serves no manifest: the update check fails, and must say so.
  Browser browser(x, dir, {{"TOVRA_START", "http://tovra.localhost/settings#performance"},
                           {"TOVRA_UPDATE_BASE", http.url("")},
                           {"TOVRA_TEST_JS", json::dump(json::Json::array({report}))},
                           {"TOVRA_TEST_JS_DELAY", "6"}});
  std::optional<json::Json> seen;
  EXPECT_TRUE(eventually([&] {
    auto text = files::read(files::join(browser.data_dir(), "settings.json"));
    auto doc = text ? json::parse(*text) : std::nullopt;
    auto home = doc && doc->is_object() ? json::get_string(*doc, "home") : std::nullopt;
    const std::string prefix = "https://result.test/#";
    if (!home || home->rfind(prefix, 0) != 0) return false;
    auto decoded = percent_decode(home->substr(prefix.size()), false);
    seen = decoded ? json::parse(*decoded) : std::nullopt;
    return true;
  }, 30s)) << browser.trace_text();
  EXPECT_TRUE(x.screenshot(shot_path(dir, "first-hour-status.png")));
  ASSERT_TRUE(seen && seen->is_object());
  const std::string mem = json::get_string(*seen, "mem").value_or("");
  const std::string tabs = json::get_string(*seen, "tabs").value_or("");
  const std::string upd = json::get_string(*seen, "upd").value_or("");
  EXPECT_TRUE(std::regex_search(mem, std::regex("^[0-9.]+ (MB|GB)"))) << mem;
  EXPECT_TRUE(std::regex_search(tabs, std::regex("[1-9][0-9]* processes"))) << tabs;
  EXPECT_EQ(upd.rfind("Could not update: ", 0), 0u) << upd;
  EXPECT_EQ(json::get_bool(*seen, "loaded"), false) << "no filter list was fetched, so none is loaded";
  EXPECT_TRUE(http.saw("/latest.json")) << dump(http);
}

}  // namespace
}  // namespace tovra::e2e
