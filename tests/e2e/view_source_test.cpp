// A page's source, opened with its shortcut in the real window: it says what
// it is in the address bar, and is neither a visit nor a tab to bring back.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "core/json.h"
#include "e2e/harness.h"

// Last: Xlib defines macros (Status, None, Bool) that would rename ours.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// What encodeURIComponent makes of `text`.
std::string uri_component(const std::string& text) {
  static const std::string keep = "-_.!~*'()";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string::npos) {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

TEST(ViewSource, CtrlUShowsTheSourceAddressAndKeepsNoVisitOrTab) {
  XServer x;
  ASSERT_TRUE(x.ok());
  Input in(x);
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  TempDir dir;
  HttpServer http;
  http.route("/a", html(solid_page("Source Me", "#2050c0")));
  const std::string a = http.url("/a"), source = "view-source:" + a;
  // The toolbar tells the server, twice a second, what its address field shows.
  const std::string probe = "setInterval(function(){new Image().src='" + http.url("/field") +
                            "?'+encodeURIComponent(document.getElementById('addr').value)},500)";
  Browser browser(x, dir,
                  {{"TOVRA_START", a},
                   {"TOVRA_TEST_JS", json::dump(json::Json::array({probe}))},
                   {"TOVRA_TEST_JS_DELAY", "2"}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + a)) << browser.output();
  const std::string shot = shot_path(dir, "view-source.png");
  ASSERT_TRUE(wait_pixel(x, shot, 640, 400, "2050C0", 30s)) << "the page never painted";
  ASSERT_TRUE(eventually([&] { return http.saw("/field?"); }, 20s)) << "the toolbar probe never ran";
  in.move(640, 400);
  in.press(XK_u, {XK_Control_L});

  // The source shows (text where the page's colour was) and the field names it.
  EXPECT_TRUE(eventually([&] {
    return x.screenshot(shot) && pixel(shot, 640, 400) != "2050C0" && colours(shot, 0, 85, 1280, 200) > 8;
  }, 20s)) << shot;
  const std::string field = "/field?" + uri_component(source);
  EXPECT_TRUE(eventually([&] { return http.saw(field); }, 20s))
      << "wanted " << field << "\n" << dump(http) << browser.trace_text();

  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.output();
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  std::string seen;
  for (const Visit& v : *history) seen += v.url + " \"" + v.title + "\" " + std::to_string(v.n) + "\n";
  EXPECT_TRUE(visited(*history, a, "Source Me")) << seen << browser.trace_text();
  EXPECT_EQ(history->size(), 1u) << seen;
  for (const Visit& v : *history) EXPECT_EQ(v.n, 1u) << seen;
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  EXPECT_EQ(tab_urls(*session), std::vector<std::string>{a}) << "the source is no tab to bring back";
}

}  // namespace
}  // namespace tovra::e2e
