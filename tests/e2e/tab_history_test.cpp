// A tab's back and forward list, with where the page was scrolled to, in
// the real window: a closed tab reopened with Ctrl+Shift+T comes back at its
// place with it, and so does every tab of a session after a restart.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// A page taller than the window that reports where it is scrolled to, once
// it has shown and after every scroll.
std::string tall_page() {
  return "<!doctype html><title>Tall</title><link rel=icon href=/i.png><style>body{margin:0;background:#2050c0}"
         "div{height:6000px;background:linear-gradient(#2050c0,#c05020)}</style><div></div><script>"
         "let t=0;const say=()=>{new Image().src='/pos?'+Math.round(scrollY)};"
         "addEventListener('scroll',()=>{clearTimeout(t);t=setTimeout(say,150)});"
         "addEventListener('load',()=>setTimeout(say,600));</script>";
}

int last_pos(const HttpServer& http) {
  const auto q = queries(http, "/pos");
  return q.empty() ? -1 : std::stoi(q.back());
}

TEST(TabHistory, ReopenAndRestartBringBackTheTabsListAndScrollPosition) {
  XServer x;
  ASSERT_TRUE(x.ok());
  Input in(x);
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  TempDir dir;
  HttpServer http;
  http.route("/other", html(solid_page("Other", "#208040")));
  // The whole first page is a link to the tall one.
  http.route("/a", html("<!doctype html><title>First</title><link rel=icon href=/i.png>"
                        "<style>html,body,a{margin:0;display:block;height:100%;background:#a02080}</style>"
                        "<a href=/b></a>"));
  http.route("/b", html(tall_page()));
  static const char kPng[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01"
      "\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00"
      "\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  http.route("/i.png", HttpResponse{200, "image/png", std::string(kPng, sizeof kPng - 1), {}});
  const std::string a = http.url("/a"), b = http.url("/b");
  std::string first_trace;
  {
    Browser browser(x, dir, {{"TOVRA_START", http.url("/other") + "," + a}});
    ASSERT_TRUE(browser.wait_trace_line("tab 2 done " + a, 60s)) << browser.trace_text();
    ASSERT_TRUE(wait_pixel(x, shot_path(dir, "history-a.png"), 640, 500, "A02080", 30s));
    // The engine drops input until the page's first frame is in: click until the link is followed.
    bool followed = false;
    for (int i = 0; i < 10 && !followed; ++i) {
      in.click(640, 500);
      followed = browser.wait_trace_line("tab 2 done " + b, 3s);
    }
    ASSERT_TRUE(followed) << browser.trace_text();
    ASSERT_TRUE(eventually([&] { return last_pos(http) == 0; }, 20s)) << dump(http);
    in.move(640, 500);
    for (int i = 0; i < 6; ++i) in.press(XK_Page_Down);
    ASSERT_TRUE(eventually([&] { return last_pos(http) > 1000; }, 20s)) << dump(http);
    const int scrolled = last_pos(http);
    std::this_thread::sleep_for(2s);  // a reader's pause; the engine files the position a moment after a scroll

    in.press(XK_w, {XK_Control_L});
    ASSERT_TRUE(wait_pixel(x, shot_path(dir, "history-closed.png"), 640, 500, "208040", 20s));
    const std::size_t pos_before = queries(http, "/pos").size();
    in.press(XK_t, {XK_Control_L, XK_Shift_L});
    // The page comes back where it was scrolled to, then Alt+Left goes back.
    ASSERT_TRUE(eventually([&] { return queries(http, "/pos").size() > pos_before; }, 30s)) << dump(http);
    EXPECT_NEAR(last_pos(http), scrolled, 40) << "reopened at the top, not where it was read";
    in.press(XK_Left, {XK_Alt_L});
    ASSERT_TRUE(browser.wait_trace([&](const std::string& l) { return l.rfind("tab ", 0) == 0 && l.ends_with(" done " + a) && l.rfind("tab 2 ", 0) != 0; }))
        << "back from the reopened tab\n" << browser.trace_text();
    // Forward again to the tall page, scrolled, for the restart.
    in.press(XK_Right, {XK_Alt_L});
    ASSERT_TRUE(eventually([&] { return last_pos(http) > 1000; }, 30s)) << dump(http);
    ASSERT_EQ(::kill(browser.pid(), SIGTERM), 0);
    ASSERT_EQ(browser.wait_exit(30s), 0) << browser.output();
    const auto saved = session_of(dir, browser);
    ASSERT_TRUE(saved);
    ASSERT_EQ(tab_urls(*saved), (std::vector<std::string>{http.url("/other"), b}));
    EXPECT_EQ(saved->tabs[1].icon, http.url("/i.png"));
    EXPECT_FALSE(saved->tabs[1].history.empty());
  }
  // After a restart the restored tab, once shown (Ctrl+2), has its place
  // on the page and its way back.
  Browser again(x, dir, {});
  ASSERT_TRUE(again.wait_trace([](const std::string& l) { return l.find("done http://tovra.localhost/newtab") != std::string::npos; }, 60s))
      << again.trace_text();
  const std::size_t pos_before = queries(http, "/pos").size();
  in.press(XK_2, {XK_Control_L});
  ASSERT_TRUE(eventually([&] { return queries(http, "/pos").size() > pos_before; }, 30s)) << dump(http);
  EXPECT_GT(last_pos(http), 1000) << "restored at the top";
  in.press(XK_Left, {XK_Alt_L});
  EXPECT_TRUE(again.wait_trace([&](const std::string& l) { return l.ends_with(" done " + a); }))
      << "the restored tab has no way back\n" << again.trace_text();
}

}  // namespace
}  // namespace tovra::e2e
