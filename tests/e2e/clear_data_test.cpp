// Clearing browsing data now from the settings page with the real mouse:
// the last hour's history and cookies go at once, in both themes.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

class ClearData : public ::testing::TestWithParam<const char*> {};

TEST_P(ClearData, ClearNowTakesTheLastHoursHistoryAndCookies) {
  const std::string theme = GetParam();
  XServer x;
  ASSERT_TRUE(x.ok());
  Input in(x);
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  TempDir dir;
  write_settings(dir, R"({"block_ads":false,"theme":")" + theme + R"("})");
  HttpServer http;
  HttpResponse set = html(solid_page("Cookie", "#208040", "new Image().src='/seen?'+document.cookie"));
  set.headers.push_back({"Set-Cookie", "kept=yes; Max-Age=3600; Path=/"});
  http.route("/c", set);
  http.route("/show", html(solid_page("Show", "#208040", "new Image().src='/seen?'+document.cookie")));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/c") + ",http://tovra.localhost/settings#shields"}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/c"), 60s)) << browser.trace_text();
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) { return l.find("done http://tovra.localhost/settings") != std::string::npos; }, 30s))
      << browser.trace_text();
  const std::string shot = shot_path(dir, "clear-" + theme + ".png");
  // The block sits at the end of the shields section; the wheel brings it up.
  std::this_thread::sleep_for(1500ms);
  in.move(700, 500);
  for (int i = 0; i < 10; ++i) in.click(700, 500, 5);
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.screenshot(shot));
  ASSERT_EQ(queries(http, "/seen").back(), "kept=yes") << dump(http);

  // At the bottom of the page the block's button is at a fixed place.
  in.click(970, 382);
  ASSERT_TRUE(browser.wait_trace_line("cleared browsing data (hour): history cookies cache", 20s)) << shot << "\n"
                                                                                                 << browser.trace_text();
  EXPECT_TRUE(browser.wait_trace_line("cleared cookies: 1", 10s)) << browser.trace_text();
  ASSERT_TRUE(x.screenshot(shot_path(dir, "clear-" + theme + "-done.png")));

  // The site's cookie is gone for its next page.
  in.press(XK_1, {XK_Control_L});
  in.press(XK_l, {XK_Control_L});
  in.type(http.url("/show"));
  in.press(XK_Return);
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/show"), 20s)) << browser.trace_text();
  ASSERT_TRUE(eventually([&] { return queries(http, "/seen").size() >= 2; }, 10s)) << dump(http);
  EXPECT_EQ(queries(http, "/seen").back(), "") << "the cookie survived";
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(30s), 0);
  const auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_FALSE(visited(*history, http.url("/c"))) << "the hour's history stayed";
  EXPECT_TRUE(visited(*history, http.url("/show")));
}

INSTANTIATE_TEST_SUITE_P(Themes, ClearData, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace tovra::e2e
