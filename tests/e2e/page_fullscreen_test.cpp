// A page's own full-screen request in the real window, with real clicks and
// keys: a button's requestFullscreen() fills the screen with its element and
// hides the bars; Esc, F11 and the page's own exitFullscreen() each bring the
// window back as it was, maximized or not. A request from a tab behind the
// active one never takes the screen, and moving to another tab ends a
// granted one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kScreenW = 1600, kScreenH = 1000;  // larger than the window, so its size shows
constexpr int kToolbar = 85;
constexpr const char* kPageBlue = "2050C0";
constexpr const char* kButton = "C0A020";
constexpr const char* kFullGreen = "20A040";

// The element #v turns green and fills the screen in full screen; its
// button #x (top left there) leaves it. #b asks for it; after a click on
// #late the page asks as soon as it is hidden (the click's activation still
// holds), so the request comes from a tab behind another. Every change of
// document.fullscreenElement is reported to /fs and put in the title.
std::string fullscreen_page() {
  return "<!doctype html><html><head><title>FS none</title><style>"
         "html,body{margin:0;height:100%;background:#2050c0}"
         "#v{position:absolute;left:100px;top:100px;width:200px;height:150px;background:#c02080}"
         "#v:fullscreen{background:#20a040}"
         "#x{position:absolute;left:20px;top:20px;width:100px;height:60px;border:0;background:#202020}"
         "#b,#late{position:absolute;width:200px;height:100px;border:0;background:#c0a020}"
         "#b{left:400px;top:300px}#late{left:700px;top:300px}"
         "</style></head><body><div id=v><button id=x></button></div><button id=b></button>"
         "<button id=late></button><script>"
         "function report(why){var e=document.fullscreenElement,s=e?e.id:'none';"
         "document.title='FS '+s;new Image().src='/fs?'+why+':'+s}"
         "document.addEventListener('fullscreenchange',function(){report('change')});"
         "document.addEventListener('fullscreenerror',function(){report('error')});"
         "var armed=false;function ask(){new Image().src='/ask';v.requestFullscreen().catch(function(){report('refused')})}"
         "document.addEventListener('visibilitychange',function(){"
         "if(!document.hidden)report('shown');else if(armed){armed=false;ask()}});"
         "b.onclick=ask;late.onclick=function(){armed=true};"
         "x.onclick=function(){document.exitFullscreen()};"
         "</script></body></html>";
}

class PageFullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
    http.route("/fs.html", html(fullscreen_page()));
  }
  // Waits until the page reports `state` ("change:v", "change:none"...)
  // after the last mark().
  bool page_says(const std::string& state, std::chrono::milliseconds timeout = 15s) const {
    return eventually([&] {
      const auto q = queries(http, "/fs");
      return std::find(q.begin() + std::min(q.size(), seen_), q.end(), state) != q.end();
    }, timeout);
  }
  // The reports so far no longer count for page_says.
  void mark() { seen_ = queries(http, "/fs").size(); }
  std::string shot(const std::string& name) {
    const std::string p = shot_path(dir, "page-fs-" + name + ".png");
    return x.screenshot(p) ? p : std::string();
  }
  // The element fills the whole screen and nothing of the bars shows.
  void expect_element_fills_screen(const std::string& name) {
    std::string p;
    // The window grows to the screen a little after the page has changed.
    EXPECT_TRUE(eventually([&] {
      p = shot(name);
      return pixel(p, 640, 2) == kFullGreen && pixel(p, kScreenW - 1, kScreenH - 1) == kFullGreen;
    }, 10s)) << p;
    EXPECT_EQ(pixel(p, 800, 10), kFullGreen) << "the bars are hidden: " << p;
    EXPECT_EQ(pixel(p, 5, 150), kFullGreen) << p;
    EXPECT_EQ(pixel(p, kScreenW - 1, 0), kFullGreen) << p;
  }
  // The window is back at its size with the bars and the page as before
  // (the tab strip too, unless tabs were opened since).
  void expect_window_as_before(const std::string& name, const std::string& before, bool same_strip = true) {
    std::string p;
    // The tab's new title reaches the strip a moment after the page has changed.
    auto strip_same = [&] {
      return !same_strip ||
             region_signature(p, 0, 0, 1280, kToolbar) == region_signature(before, 0, 0, 1280, kToolbar);
    };
    EXPECT_TRUE(eventually([&] {
      p = shot(name);
      return pixel(p, 500, kToolbar + 350) == kButton && pixel(p, 640, kToolbar + 5) == kPageBlue && strip_same();
    }, 10s)) << p;
    EXPECT_NE(pixel(p, 640, 10), kPageBlue) << "the bars are back: " << p;
    EXPECT_EQ(pixel(p, kScreenW - 1, kScreenH - 1), pixel(before, kScreenW - 1, kScreenH - 1))
        << "the window has its old size again: " << p;
    if (same_strip) {
      EXPECT_EQ(region_signature(p, 0, 0, 1280, kToolbar), region_signature(before, 0, 0, 1280, kToolbar))
          << "the bars came back as they were: " << p;
    }
  }

  std::size_t seen_ = 0;
  XServer x{kScreenW, kScreenH};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

TEST_F(PageFullScreen, AClickGrantsItAndEscF11OrThePageItselfLeaveIt) {
  const std::string page = http.url("/fs.html");
  Browser browser(x, dir, {{"TOVRA_START", page}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + page)) << browser.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "page-fs-painted.png"), 500, kToolbar + 350, kButton, 20s));
  in.move(900, 700);
  std::this_thread::sleep_for(500ms);
  const std::string before = shot("0-before");
  ASSERT_FALSE(before.empty());
  ASSERT_NE(pixel(before, kScreenW - 1, kScreenH - 1), kPageBlue) << "the window must not fill the screen";

  // Esc.
  mark();
  in.click(500, kToolbar + 350);
  ASSERT_TRUE(page_says("change:v")) << dump(http) << browser.output();
  expect_element_fills_screen("1-full");
  in.move(800, 600);  // the pointer on the page: no bars come down
  mark();
  in.press(XK_Escape);
  ASSERT_TRUE(page_says("change:none")) << dump(http);
  expect_window_as_before("2-after-esc", before);

  // The page's own exitFullscreen(), from its button inside the element.
  mark();
  in.click(500, kToolbar + 350);
  ASSERT_TRUE(page_says("change:v")) << dump(http);
  expect_element_fills_screen("3-full");
  mark();
  in.click(70, 50);
  ASSERT_TRUE(page_says("change:none")) << dump(http);
  expect_window_as_before("4-after-exit", before);

  // F11.
  mark();
  in.click(500, kToolbar + 350);
  ASSERT_TRUE(page_says("change:v")) << dump(http);
  expect_element_fills_screen("5-full");
  mark();
  in.press(XK_F11);
  ASSERT_TRUE(page_says("change:none")) << dump(http);
  expect_window_as_before("6-after-f11", before);

  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

TEST_F(PageFullScreen, ABackgroundTabIsRefusedAndLeavingTheTabEndsIt) {
  const std::string page = http.url("/fs.html");
  Browser browser(x, dir, {{"TOVRA_START", page}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + page)) << browser.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "page-fs-bg-painted.png"), 800, kToolbar + 350, kButton, 20s));
  const std::string before = shot("bg-0-before");

  // The request comes once another tab is in front.
  in.click(800, kToolbar + 350);
  in.press(XK_t, {XK_Control_L});
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) { return l.rfind("tab 2 done", 0) == 0; }, 15s))
      << browser.output();
  ASSERT_TRUE(browser.wait_trace_line("page full screen refused: tab 1", 15s)) << browser.output();
  std::this_thread::sleep_for(1000ms);
  const std::string refused = shot("bg-1-refused");
  EXPECT_NE(pixel(refused, 640, 10), kFullGreen) << refused;
  EXPECT_NE(pixel(refused, kScreenW - 1, kScreenH - 1), kFullGreen) << "the window stays as it was: " << refused;
  // Back on the first tab, the page is not in full screen and never was
  // (the engine may tell it its request ended).
  mark();
  in.press(XK_Page_Up, {XK_Control_L});
  ASSERT_TRUE(page_says("shown:none")) << dump(http);
  std::this_thread::sleep_for(1500ms);
  for (const auto& q : queries(http, "/fs")) EXPECT_EQ(q.substr(q.find(':')), ":none") << dump(http);

  // Granted in front; moving to the other tab ends it and brings the bars back.
  mark();
  in.click(500, kToolbar + 350);
  ASSERT_TRUE(page_says("change:v")) << dump(http) << browser.trace_text();
  expect_element_fills_screen("bg-2-full");
  in.press(XK_Tab, {XK_Control_L});
  ASSERT_TRUE(browser.wait_trace_line("page full screen ended: tab 1", 10s)) << browser.trace_text();
  std::string p;
  EXPECT_TRUE(eventually([&] {
    p = shot("bg-3-other-tab");
    return pixel(p, 640, kToolbar + 200) != kPageBlue && pixel(p, 640, kToolbar + 200) != kFullGreen &&
           pixel(p, kScreenW - 1, kScreenH - 1) == pixel(before, kScreenW - 1, kScreenH - 1);
  }, 10s)) << "the new tab's page in the window as it was: " << p;
  EXPECT_EQ(pixel(p, 900, 10), pixel(before, 900, 10)) << "the tab strip is back: " << p;
  // A hidden page runs no rendering steps: it hears of the end once shown.
  mark();
  in.press(XK_Page_Up, {XK_Control_L});
  ASSERT_TRUE(page_says("change:none")) << dump(http);
  expect_window_as_before("bg-4-back", before, false);
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}


TEST_F(PageFullScreen, AMaximizedWindowIsMaximizedAgainAfterwards) {
  const std::string page = http.url("/fs.html");
  Browser browser(x, dir, {{"TOVRA_START", page}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + page)) << browser.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "page-fs-max-painted.png"), 500, kToolbar + 350, kButton, 20s));
  // The maximize button sits left of the close button at the right end of
  // the strip, 90 pixels from the window's right edge.
  auto caption = [&](const std::string& p, int window_width) {
    return region_signature(p, window_width - 90, 4, 34, 30);
  };
  const std::string normal = caption(shot("max-0-normal"), 1280);
  in.click(1207, 19);
  in.move(900, 700);  // no hover on the button
  std::string maximized;
  ASSERT_TRUE(eventually([&] {
    maximized = caption(shot("max-1-maximized"), 1280);
    return !maximized.empty() && maximized != normal;
  }, 10s)) << "the caption button shows the window maximized";

  mark();
  in.click(500, kToolbar + 350);
  ASSERT_TRUE(page_says("change:v")) << dump(http);
  expect_element_fills_screen("max-2-full");
  mark();
  in.press(XK_Escape);
  ASSERT_TRUE(page_says("change:none")) << dump(http);
  // With no window manager a maximized window covers the screen.
  std::string p;
  EXPECT_TRUE(eventually([&] {
    p = shot("max-3-after");
    return pixel(p, 640, kToolbar + 5) == kPageBlue && pixel(p, 640, 10) != kPageBlue &&
           caption(p, kScreenW) == maximized;
  }, 10s)) << "maximized again, with its bars: " << p;
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

}  // namespace
}  // namespace tovra::e2e
