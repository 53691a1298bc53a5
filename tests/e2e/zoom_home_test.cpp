// Zoom chosen with real keys stays with the site (its other pages, the next
// run) and not with another site or a private tab; the home button and
// Alt+Home open the home page setting.
#include <gtest/gtest.h>

#include <cmath>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// A page that reports its pixel ratio (the zoom) when it loads and on each change.
std::string ratio_page(const std::string& title, const std::string& colour) {
  return solid_page(title, colour,
                    "function r(){new Image().src='/dpr?'+devicePixelRatio+'&'+location.pathname}"
                    "r();addEventListener('resize',r)");
}

class ZoomHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
    http.route("/z", html(ratio_page("Zoom", "#2050c0")));
    http.route("/z2", html(ratio_page("Zoom two", "#20a040")));
    http.route("/home", html(solid_page("Home", "#c02080")));
  }
  std::string local() const { return "localhost:" + std::to_string(http.port()); }
  std::string other() const { return "127.0.0.1:" + std::to_string(http.port()); }
  // The last ratio a page at `path` reported, among the reports from `from` on.
  double ratio_of(const std::string& path, std::size_t from) const {
    double r = -1;
    const auto all = queries(http, "/dpr");
    for (std::size_t i = from; i < all.size(); ++i) {
      const std::string& q = all[i];
      const std::string tail = "&" + path;
      if (q.size() > tail.size() && q.compare(q.size() - tail.size(), tail.size(), tail) == 0) r = std::stod(q);
    }
    return r;
  }
  bool shows(const std::string& path, double ratio, std::size_t from = 0) {
    return eventually([&] { return std::abs(ratio_of(path, from) - ratio) < 0.01; }, 10s);
  }
  void go(Browser& b, const std::string& typed, const std::string& done) {
    in.press(XK_l, {XK_Control_L});
    std::this_thread::sleep_for(400ms);
    in.type(typed);
    in.press(XK_Return);
    ASSERT_TRUE(b.wait_trace_line(done, 15s)) << b.trace_text();
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

TEST_F(ZoomHome, ZoomStaysWithTheSiteAcrossPagesAndRuns) {
  const std::string z = "http://" + local() + "/z";
  {
    Browser b(x, dir, {{"TOVRA_START", z}});
    ASSERT_TRUE(b.wait_trace_line("tab 1 done " + z)) << b.output();
    ASSERT_TRUE(wait_pixel(x, shot_path(dir, "zoom-painted.png"), 640, 400, "2050C0", 15s));
    in.click(640, 400);
    std::this_thread::sleep_for(300ms);
    in.press(XK_KP_Add, {XK_Control_L});
    in.press(XK_KP_Add, {XK_Control_L});
    ASSERT_TRUE(shows("/z", 1.25)) << dump(http);

    go(b, local() + "/z2", "tab 1 done http://" + local() + "/z2");
    EXPECT_TRUE(shows("/z2", 1.25)) << "another page of the site\n" << dump(http);
    go(b, other() + "/z2", "tab 1 done http://" + other() + "/z2");
    EXPECT_TRUE(shows("/z2", 1.0)) << "another site\n" << dump(http);

    // A private tab zooms for itself and tells the site's record nothing.
    const std::size_t reports = queries(http, "/dpr").size();
    in.press(XK_n, {XK_Control_L, XK_Shift_L});
    ASSERT_TRUE(b.wait_trace_line("tab 2 done (private)", 15s));
    std::this_thread::sleep_for(500ms);
    go(b, local() + "/z2", "tab 2 done (private)");
    ASSERT_TRUE(eventually([&] { return ratio_of("/z2", 0) >= 0 && queries(http, "/dpr").size() > reports; }, 15s))
        << dump(http) << b.trace_text();
    EXPECT_TRUE(shows("/z2", 1.0, reports)) << "private tabs start at 100 %\n" << dump(http);
    ASSERT_TRUE(wait_pixel(x, shot_path(dir, "zoom-painted.png"), 640, 400, "20A040", 15s));
    in.click(640, 400);
    std::this_thread::sleep_for(300ms);
    in.press(XK_KP_Subtract, {XK_Control_L});
    EXPECT_TRUE(shows("/z2", 0.9)) << dump(http);
    in.press(XK_q, {XK_Control_L});
    ASSERT_EQ(b.wait_exit(20s), 0);
  }
  auto text = files::read(files::join(dir.sub("data"), "settings.json"));
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"localhost 125\""), std::string::npos) << *text;
  EXPECT_EQ(text->find(" 90\""), std::string::npos) << "the private tab's zoom was stored\n" << *text;

  const std::size_t earlier = queries(http, "/dpr").size();
  Browser again(x, dir, {{"TOVRA_START", z}});
  ASSERT_TRUE(again.wait_trace_line("tab 1 done " + z)) << again.output();
  EXPECT_TRUE(shows("/z", 1.25, earlier)) << "the next run remembers\n" << dump(http);
}

TEST_F(ZoomHome, TheHomeButtonAndAltHomeOpenTheHomePage) {
  const std::string data = dir.sub("data");
  ASSERT_TRUE(files::write(files::join(data, "settings.json"),
                           "{\"block_ads\":false,\"theme\":\"light\",\"home_button\":true,\"home\":\"http://" + local() + "/home\"}")
                  .is_ok());
  const std::string z = "http://" + local() + "/z";
  Browser b(x, dir, {{"TOVRA_START", z}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + z)) << b.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "home-painted.png"), 640, 400, "2050C0", 15s));
  EXPECT_TRUE(x.screenshot(shot_path(dir, "home-button-light.png")));
  in.click(126, 61);  // the home button, after reload
  ASSERT_TRUE(b.wait_trace_line("tab 1 done http://" + local() + "/home", 15s)) << b.trace_text();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "home-painted.png"), 640, 400, "C02080", 15s));

  go(b, local() + "/z", "tab 1 done " + z);
  std::this_thread::sleep_for(500ms);
  in.click(640, 400);
  std::this_thread::sleep_for(300ms);
  const std::size_t homes_before = [&] {
    std::size_t n = 0;
    for (const auto& r : http.requests()) n += r.path == "/home";
    return n;
  }();
  in.press(XK_Home, {XK_Alt_L});
  EXPECT_TRUE(eventually([&] {
    std::size_t n = 0;
    for (const auto& r : http.requests()) n += r.path == "/home";
    return n > homes_before;
  }, 10s)) << "Alt+Home\n" << dump(http);
}

}  // namespace
}  // namespace tovra::e2e
