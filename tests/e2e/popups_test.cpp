// Popups in the real window, driven by real input: a click into the page
// ends whichever is open and the address field's edit, a popup does not
// outlive the bars it hangs from, the find bar takes its highlights with it,
// and a link dropped on the address field is followed instead of leaving a
// suggestion list over the page.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/json.h"
#include "e2e/harness.h"

// Last: Xlib defines macros (Status, None, Bool) that would rename ours.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPage = "2050C0";

// A tall page in one colour that reports each scroll.
std::string tall_page(const std::string& title) {
  return "<!doctype html><html><head><title>" + title + "</title><style>body{margin:0;height:6000px;background:#" +
         kPage + "}</style></head><body><script>addEventListener('scroll',function(){new Image().src="
         "'/scrolled?'+Math.round(scrollY)})</script></body></html>";
}

class Popups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
  }
  std::string shot(const std::string& name) const { return shot_path(dir, "popups-" + name + ".png"); }
  // Whether the screen at (px, py) shows `colour` within `timeout`.
  bool shows(int px, int py, const std::string& colour, const std::string& name,
             std::chrono::milliseconds timeout = 15s) {
    return wait_pixel(x, shot(name), px, py, colour, timeout);
  }
  // Whether something other than `colour` covers (px, py) within `timeout`.
  bool covered(int px, int py, const std::string& colour, const std::string& name,
               std::chrono::milliseconds timeout = 15s) {
    const std::string s = shot(name);
    return eventually([&] { return x.screenshot(s) && !pixel(s, px, py).empty() && pixel(s, px, py) != colour; },
                      timeout);
  }
  // Waits until the rectangle looks as `want` did; false after `timeout`.
  bool looks_like(const std::string& want, int rx, int ry, int rw, int rh, const std::string& name,
                  std::chrono::milliseconds timeout = 10s) {
    const std::string s = shot(name);
    return eventually([&] { return x.screenshot(s) && region_signature(s, rx, ry, rw, rh) == want; }, timeout);
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

// The address field's box in the navigation row, and a place in the page
// that no popup covers.
constexpr int kFieldX = 120, kFieldY = 44, kFieldW = 600, kFieldH = 32;
constexpr int kPageX = 400, kPageY = 700;

TEST_F(Popups, AClickIntoThePageClosesThePopupAndEndsTheAddressEdit) {
  http.route("/a", html(tall_page("Page A")));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/a")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  in.move(kPageX, kPageY);
  ASSERT_TRUE(shows(640, 400, kPage, "painted")) << "the page never painted";
  std::this_thread::sleep_for(500ms);
  const std::string start = shot("start");
  ASSERT_TRUE(x.screenshot(start));
  const std::string field = region_signature(start, kFieldX, kFieldY, kFieldW, kFieldH);

  // [name, how a person opens it, a point it covers]
  struct Case {
    std::string name;
    std::function<void()> open;
    int px, py;
  };
  const Case cases[] = {
      {"menu", [&] { in.click(1256, 61); }, 1100, 300},
      {"shields", [&] { in.click(1205, 61); }, 1000, 300},
      {"tab menu", [&] { in.click(150, 20, 3); }, 250, 300},
      {"find bar", [&] { in.press(XK_f, {XK_Control_L}); }, 1100, 118},
      {"tab search", [&] { in.press(XK_a, {XK_Control_L, XK_Shift_L}); }, 200, 100},
  };
  for (const Case& c : cases) {
    c.open();
    ASSERT_TRUE(covered(c.px, c.py, kPage, c.name + "-open")) << c.name << " never opened\n" << browser.trace_text();
    std::this_thread::sleep_for(300ms);
    in.click(kPageX, kPageY);
    EXPECT_TRUE(shows(c.px, c.py, kPage, c.name + "-closed", 10s))
        << c.name << " stayed open after a click into the page";
    std::this_thread::sleep_for(300ms);
  }

  // Typing an address opens the suggestions; a click into the page ends the
  // edit: the list goes and the field shows the page's address again.
  in.press(XK_l, {XK_Control_L});
  std::this_thread::sleep_for(300ms);
  in.type("zzq");
  ASSERT_TRUE(covered(640, 108, kPage, "suggest-open")) << "no suggestions\n" << browser.trace_text();
  EXPECT_NE(region_signature(shot("suggest-open"), kFieldX, kFieldY, kFieldW, kFieldH), field) << "nothing typed";
  in.click(kPageX, kPageY);
  EXPECT_TRUE(shows(640, 108, kPage, "suggest-closed", 10s)) << "the suggestions stayed over the page";
  EXPECT_TRUE(looks_like(field, kFieldX, kFieldY, kFieldW, kFieldH, "suggest-field"))
      << "the address field kept its edit: " << shot("suggest-field");
  // The keys go to the page, which scrolls.
  in.press(XK_End);
  EXPECT_TRUE(eventually([&] { return http.saw("/scrolled?"); }, 5s)) << "End did not scroll\n" << dump(http);
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

TEST_F(Popups, APopupClosesWhenVerticalTabsComeOn) {
  http.route("/a", html(tall_page("Page A")));
  // The switch in Settings, flipped without a click (a click closes any
  // popup by itself), some seconds after the start.
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/a")},
                   {"TOVRA_TEST_HOOKS", "1"},
                   {"TOVRA_TEST_MSGS", R"([{"t":"set","k":"vertical_tabs","v":true}])"},
                   {"TOVRA_TEST_MSGS_DELAY", "20"}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  in.move(kPageX, kPageY);
  ASSERT_TRUE(shows(640, 400, kPage, "vt-painted")) << "the page never painted";
  std::this_thread::sleep_for(300ms);
  in.press(XK_a, {XK_Control_L, XK_Shift_L});
  // The tab search, 8 px from the left under the strip.
  ASSERT_TRUE(covered(300, 120, kPage, "vt-open")) << "no tab search\n" << browser.trace_text();
  ASSERT_EQ(pixel(shot("vt-open"), 100, 400), kPage) << "the side panel came before the popup: machine too slow";
  // The side panel comes, 232 px wide down the left.
  ASSERT_TRUE(covered(100, 400, kPage, "vt-side", 30s)) << "vertical tabs never came on\n" << browser.trace_text();
  EXPECT_TRUE(shows(300, 120, kPage, "vt-after", 10s)) << "the popup stayed where it was: " << shot("vt-after");
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

TEST_F(Popups, ClosingTheFindBarTakesItsHighlightsAway) {
  // Matches at the top and far down (marks on the scrollbar), on a light page.
  http.route("/a", html("<!doctype html><html><head><title>Find</title><style>body{margin:0;background:#e0f0ff;"
                        "font:60px sans-serif;color:#000}p{margin:0;height:3000px}</style></head>"
                        "<body><p>needle needle</p><p>needle</p></body></html>"));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/a")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  in.move(kPageX, kPageY);
  ASSERT_TRUE(shows(640, 400, "E0F0FF", "find-painted")) << "the page never painted";
  std::this_thread::sleep_for(500ms);
  const std::string before = shot("find-before");
  ASSERT_TRUE(x.screenshot(before));
  // The first line of text, and the scrollbar down the right edge.
  const std::string text = region_signature(before, 0, 88, 700, 70);
  const std::string bar = region_signature(before, 1264, 90, 16, 700);

  in.press(XK_f, {XK_Control_L});
  ASSERT_TRUE(covered(1100, 118, "E0F0FF", "find-bar")) << "the find bar never opened";
  std::this_thread::sleep_for(700ms);
  in.type("needle");
  const std::string lit = shot("find-lit");
  ASSERT_TRUE(eventually([&] { return x.screenshot(lit) && region_signature(lit, 0, 88, 700, 70) != text; }, 15s))
      << "no highlight\n" << browser.trace_text();
  std::this_thread::sleep_for(500ms);
  in.press(XK_Escape);
  ASSERT_TRUE(shows(1100, 118, "E0F0FF", "find-closed", 10s)) << "the find bar did not close";
  EXPECT_TRUE(looks_like(text, 0, 88, 700, 70, "find-text")) << "highlights stayed: " << shot("find-text");
  EXPECT_TRUE(looks_like(bar, 1264, 90, 16, 700, "find-marks")) << "scrollbar marks stayed: " << shot("find-marks");
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

TEST_F(Popups, ALinkDroppedOnTheAddressFieldIsFollowed) {
  http.route("/a", html("<!doctype html><html><head><title>Links</title><style>html,body{margin:0;height:100%}"
                        "a{display:block;height:100%;background:#" + std::string(kPage) +
                        "}</style></head><body><a href=\"/target\">target</a></body></html>"));
  http.route("/target", html(solid_page("Target", "#20a040")));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/a")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"))) << browser.output();
  in.move(kPageX, kPageY);
  ASSERT_TRUE(shows(640, 400, kPage, "drop-painted")) << "the page never painted";
  std::this_thread::sleep_for(500ms);

  in.drag(640, 400, 400, 61);
  EXPECT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/target"), 15s))
      << "the dropped link was not followed\n" << browser.trace_text();
  EXPECT_TRUE(shows(640, 400, "20A040", "drop-target")) << "the target never painted";
  // Nothing is left over the page once it shows.
  std::this_thread::sleep_for(1000ms);
  const std::string after = shot("drop-after");
  ASSERT_TRUE(x.screenshot(after));
  EXPECT_EQ(pixel(after, 640, 108), "20A040") << "a suggestion list stayed over the page: " << after;
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

}  // namespace
}  // namespace tovra::e2e
