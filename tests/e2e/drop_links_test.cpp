// Links dragged from a page onto the tab strip with the real mouse: past the
// last tab a new tab opens there, onto the middle of a tab that tab loads
// it, and a link to one of our pages opens nothing. The strip marks where
// the drop goes, in both themes.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Three links stacked over the whole page.
std::string links_page() {
  return "<!doctype html><title>Links</title><style>html,body{margin:0;height:100%}"
         "a{display:block;height:33.3%}#n{background:#2050c0}#o{background:#20a040}#i{background:#a02080}</style>"
         "<a id=n href=/new>new</a><a id=o href=/onto>onto</a><a id=i href=http://tovra.localhost/settings>ours</a>";
}

class DropLinks : public ::testing::TestWithParam<const char*> {};

TEST_P(DropLinks, OntoTheStripOpensThereAndOntoATabLoadsThere) {
  const std::string theme = GetParam();
  XServer x;
  ASSERT_TRUE(x.ok());
  Input in(x);
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  TempDir dir;
  write_settings(dir, R"({"block_ads":false,"theme":")" + theme + R"("})");
  HttpServer http;
  http.route("/links", html(links_page()));
  http.route("/other", html(solid_page("Other", "#808020")));
  http.route("/new", html(solid_page("New", "#20c0c0")));
  http.route("/onto", html(solid_page("Onto", "#c0c020")));
  Browser browser(x, dir, {{"TOVRA_START", http.url("/other") + "," + http.url("/links")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 2 done " + http.url("/links"), 60s)) << browser.trace_text();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "drop-" + theme + "-painted.png"), 640, 200, "2050C0", 30s));
  std::this_thread::sleep_for(500ms);

  // Onto the middle of the first tab: that tab loads the link and shows.
  // The hand slows down as it nears the tab.
  in.press_button(640, 400);
  in.glide(640, 400, 145, 60);
  in.glide(145, 60, 145, 22);
  in.release_button();
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/onto"), 20s))
      << "the tab did not load the dropped link\n" << browser.trace_text();
  EXPECT_TRUE(wait_pixel(x, shot_path(dir, "drop-" + theme + "-onto-shown.png"), 640, 400, "C0C020", 20s))
      << "the tab that took the link is not shown";

  // Back to the links (Ctrl+2), then past the last tab (right of the
  // new-tab button): a tab at the end. The mark is looked at before the drop.
  in.press(XK_2, {XK_Control_L});
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "drop-" + theme + "-back.png"), 640, 200, "2050C0", 20s));
  std::this_thread::sleep_for(500ms);
  in.press_button(640, 200);
  in.glide(640, 200, 800, 60);
  in.glide(800, 60, 800, 22);
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "drop-" + theme + "-mark.png")));
  in.release_button();
  ASSERT_TRUE(browser.wait_trace_line("tab 3 done " + http.url("/new"), 20s))
      << "the dropped link opened no tab\n" << browser.trace_text();

  // One of our pages named by a site's link opens nothing.
  in.press(XK_2, {XK_Control_L});
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "drop-" + theme + "-back2.png"), 640, 200, "2050C0", 20s));
  std::this_thread::sleep_for(500ms);
  in.press_button(640, 650);
  in.glide(640, 650, 800, 60);
  in.glide(800, 60, 800, 22);
  in.release_button();
  std::this_thread::sleep_for(2s);  // anything opened would have started by now
  for (const std::string& l : browser.trace())
    EXPECT_EQ(l.find("tab 4"), std::string::npos) << "a tab opened for our page: " << l;
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(Themes, DropLinks, ::testing::Values("dark", "light"));

}  // namespace
}  // namespace tovra::e2e
