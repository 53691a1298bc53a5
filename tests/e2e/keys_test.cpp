// Page shortcuts with real keys while a web page has the keyboard: zoom with
// Ctrl and "+", "_", the keypad's "+" and "-" and "0", and the hard reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

TEST(Keys, PageShortcutsWorkWhileAWebPageHasTheKeyboard) {
  XServer x{1280, 800};
  ASSERT_TRUE(x.ok());
  Input in{x};
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  HttpServer http;
  TempDir dir;
  // Zoom changes the page's pixel ratio, which it reports on each resize.
  http.route("/z", html(solid_page("Zoom", "#2050c0",
                                   "addEventListener('resize',()=>{new Image().src='/dpr?'+devicePixelRatio})")));
  const std::string page = http.url("/z");
  Browser browser(x, dir, {{"TOVRA_START", page}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + page)) << browser.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "keys-painted.png"), 640, 400, "2050C0", 15s));
  in.click(640, 400);  // the page has the keyboard
  std::this_thread::sleep_for(300ms);

  auto zoom_to = [&](const char* what, double ratio, auto press) {
    const std::size_t before = queries(http, "/dpr").size();
    press();
    EXPECT_TRUE(eventually([&] {
      auto q = queries(http, "/dpr");
      return q.size() > before && std::abs(std::stod(q.back()) - ratio) < 0.01;
    }, 5s)) << what << ": " << dump(http);
  };
  zoom_to("Ctrl and keypad +", 1.1, [&] { in.press(XK_KP_Add, {XK_Control_L}); });
  zoom_to("Ctrl and + (Shift and =)", 1.25, [&] { in.press(XK_equal, {XK_Control_L, XK_Shift_L}); });
  zoom_to("Ctrl and _ (Shift and -)", 1.1, [&] { in.press(XK_minus, {XK_Control_L, XK_Shift_L}); });
  zoom_to("Ctrl and keypad -", 1.0, [&] { in.press(XK_KP_Subtract, {XK_Control_L}); });
  zoom_to("Ctrl and keypad + again", 1.1, [&] { in.press(XK_KP_Add, {XK_Control_L}); });
  zoom_to("Ctrl and keypad 0", 1.0, [&] {
    in.press(XK_Num_Lock);
    in.press(XK_KP_0, {XK_Control_L});
    in.press(XK_Num_Lock);
  });

  // Ctrl+Shift+F5 reloads past the cache.
  const auto loads = [&] {
    std::vector<HttpRequest> out;
    for (const auto& r : http.requests())
      if (r.path == "/z") out.push_back(r);
    return out;
  };
  const std::size_t before = loads().size();
  in.press(XK_F5, {XK_Control_L, XK_Shift_L});
  ASSERT_TRUE(eventually([&] { return loads().size() > before; }, 5s)) << "no reload\n" << dump(http);
  const HttpRequest again = loads().back();
  EXPECT_EQ(again.headers.count("cache-control") ? again.headers.at("cache-control") : "", "no-cache")
      << "a plain reload, not past the cache";
}

}  // namespace
}  // namespace tovra::e2e
