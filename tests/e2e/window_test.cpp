// The real window under Xvfb: start-up milestones, page loads, layout,
// themes, and the exit path that saves the session and the history.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/session.h"
#include "core/files.h"
#include "data/data_store.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

std::ptrdiff_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : it - lines.begin();
}

TEST(Window, StartsLoadsPagesAndSavesEverythingOnQuit) {
  XServer x(1280, 800);
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/a", html(solid_page("Page A", "#2050c0")));
  http.route("/b", html(solid_page("Page B", "#20a040")));
  TempDir dir;
  const std::string a = http.url("/a"), b = http.url("/b");
  Browser browser(x, dir,
                  {{"TOVRA_START", a + "," + b}, {"TOVRA_TEST_KEYS", "W"}, {"TOVRA_TEST_KEYS_DELAY", "9"}});

  ASSERT_TRUE(browser.wait_trace_line("tab 2 done " + b)) << browser.output();
  std::this_thread::sleep_for(1500ms);  // let the last frame reach the screen
  const std::string shot = dir.path() + "/window.png";
  ASSERT_TRUE(x.screenshot(shot));
  // The active tab (the second) fills the client area below the 85-pixel toolbar.
  EXPECT_EQ(pixel(shot, 640, 85), "20A040");
  EXPECT_EQ(pixel(shot, 1270, 790), "20A040");
  EXPECT_NE(pixel(shot, 640, 84), "20A040");

  ASSERT_EQ(browser.wait_exit(30s), 0) << browser.output();

  const auto lines = browser.trace();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "start");
  EXPECT_EQ(lines[1].rfind("rendering: software (", 0), 0u) << lines[1];  // Xvfb renders without DRI
  EXPECT_EQ(lines[2], "window + ui ready");
  EXPECT_EQ(lines[3], "engine loaded");
  const auto a_start = index_of(lines, "tab 1 start " + a), a_done = index_of(lines, "tab 1 done " + a);
  ASSERT_GE(a_start, 4);
  EXPECT_GT(a_done, a_start);
  EXPECT_GT(index_of(lines, "tab 2 done " + b), index_of(lines, "tab 2 start " + b));

  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->tabs.size(), 2u);
  EXPECT_EQ(session->tabs[0].url, a);
  EXPECT_EQ(session->tabs[1].url, b);
  EXPECT_EQ(session->tabs[1].title, "Page B");
  EXPECT_EQ(session->active, 1u);

  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, a, "Page A"));
  EXPECT_TRUE(visited(*history, b, "Page B"));
  // The engine's profile lives in the data directory.
  EXPECT_TRUE(files::exists(files::join(browser.data_dir(), "profile")));
}

struct LayoutCase {
  const char* name;
  bool vertical_tabs;
  bool bookmarks_bar;
  const char* theme;
  int content_x, content_y;
  int strip_x, strip_y;    // a bare spot of the tab strip (or of the side panel)
  const char* strip_rgb;   // the window's own colour for the theme
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesToolbarSidePanelAndPage) {
  const LayoutCase& c = GetParam();
  XServer x(1280, 800);
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/p", html(solid_page("P", "#c02080")));
  TempDir dir;
  const std::string data = dir.sub("data");
  EXPECT_TRUE(files::write(files::join(data, "settings.json"),
               std::string("{\"block_ads\":false,\"vertical_tabs\":") + (c.vertical_tabs ? "true" : "false") +
                   ",\"bookmarks_bar\":" + (c.bookmarks_bar ? "true" : "false") + ",\"theme\":\"" + c.theme +
                   "\"}").is_ok());
  Browser browser(x, dir, {{"TOVRA_START", http.url("/p")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/p"))) << browser.output();
  std::this_thread::sleep_for(1500ms);
  const std::string shot = dir.path() + "/layout-" + c.name + ".png";
  ASSERT_TRUE(x.screenshot(shot));
  EXPECT_EQ(pixel(shot, c.content_x, c.content_y), "C02080") << shot;
  EXPECT_EQ(pixel(shot, 1279, 799), "C02080") << shot;
  EXPECT_NE(pixel(shot, c.content_x, c.content_y - 1), "C02080") << shot;
  if (c.content_x > 0) {
    EXPECT_NE(pixel(shot, c.content_x - 1, c.content_y + 200), "C02080") << shot;
  }
  EXPECT_EQ(pixel(shot, c.strip_x, c.strip_y), c.strip_rgb) << shot;
}

INSTANTIATE_TEST_SUITE_P(
    E2E, Layout,
    ::testing::Values(LayoutCase{"horizontal_light", false, false, "light", 0, 85, 1000, 10, "E9E8E6"},
                      LayoutCase{"bar_dark", false, true, "dark", 0, 119, 1000, 10, "1B1B1D"},
                      LayoutCase{"vertical_dark", true, false, "dark", 232, 47, 100, 700, "1B1B1D"},
                      LayoutCase{"vertical_bar_light", true, true, "light", 232, 81, 100, 700, "E9E8E6"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovra::e2e

namespace tovra::e2e {
namespace {

TEST(Window, MaximizeFromTheToolbarFlipsTheCaptionButtonAndClosesThePopup) {
  XServer x(1400, 900);
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/p", html(solid_page("P", "#3070d0")));
  TempDir dir;
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/p")},
                   {"TOVRA_TEST_OPEN", "menu"},
                   {"TOVRA_TEST_JS", R"js(["ipc.postMessage(JSON.stringify({t:'win',v:'max'}))"])js"},
                   {"TOVRA_TEST_JS_DELAY", "8"}});
  const std::string shot = dir.path() + "/shot.png";
  auto at = [&](int px, int py) { return x.screenshot(shot) ? pixel(shot, px, py) : std::string(); };
  // The maximize button sits left of the close button at the right end of the strip.
  auto caption = [&] { return region_signature(shot, 1190, 4, 34, 30); };
  // The menu popup (300 x 500 at the right, under the toolbar) covers the page.
  ASSERT_TRUE(eventually([&] { return at(640, 400) == "3070D0" && at(1120, 300) != "3070D0"; }, 20s))
      << browser.output();
  EXPECT_EQ(pixel(shot, 1300, 300), "000000");  // outside the 1280 x 800 window
  const std::string restored = caption();
  ASSERT_FALSE(restored.empty());
  // The "win" message closes the popup and maximizes; the toolbar swaps its
  // icon. (Xvfb has no window manager, so the window keeps its size here.)
  ASSERT_TRUE(eventually([&] { return at(1120, 300) == "3070D0"; }, 20s));
  EXPECT_TRUE(eventually([&] { return x.screenshot(shot) && caption() != restored; }, 5s));
  EXPECT_EQ(pixel(shot, 700, 85), "3070D0");
  EXPECT_NE(pixel(shot, 700, 84), "3070D0");
}

}  // namespace
}  // namespace tovra::e2e

namespace tovra::e2e {
namespace {

TEST(Window, ThemeChangeAtRunTimeRecoloursOurOwnPages) {
  XServer x;
  ASSERT_TRUE(x.ok());
  TempDir dir;
  const std::string data = dir.sub("data");
  EXPECT_TRUE(files::write(files::join(data, "settings.json"), R"({"block_ads":false,"theme":"light"})").is_ok());
  Browser browser(x, dir,
                  {{"TOVRA_TEST_MSGS", R"([{"t":"set","k":"theme","v":"dark"}])"}, {"TOVRA_TEST_MSGS_DELAY", "3"}});
  const std::string shot = dir.path() + "/shot.png";
  auto strip = [&] { return x.screenshot(shot) ? pixel(shot, 1000, 10) : std::string(); };
  ASSERT_TRUE(eventually([&] { return strip() == "E9E8E6"; }, 20s)) << browser.output();
  EXPECT_TRUE(eventually([&] { return strip() == "1B1B1D"; }, 15s)) << shot;
  // The new tab page in the tab follows as well (its light background is near white).
  EXPECT_TRUE(eventually([&] { return x.screenshot(shot) && pixel(shot, 60, 700).substr(0, 2) < "80"; }, 5s))
      << pixel(shot, 60, 700);
}

}  // namespace
}  // namespace tovra::e2e
