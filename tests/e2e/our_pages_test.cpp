// Our own pages however a person reaches them in a tab that showed a web
// page (an address typed over it, Back, Reload): they read their state and
// keep their message channel. And the fingerprint protection, decided for
// each document: every web page gets it while the setting is on, whichever
// page its tab started on.
#include <gtest/gtest.h>

#include <functional>

#include "core/files.h"
#include "core/json.h"
#include "e2e/harness.h"

// Last: Xlib defines macros (Status, None, Bool) that would rename ours.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSettings = "http://tovra.localhost/settings#shields";
// The Global Privacy Control switch of Settings > Shields in a 1280 x 800 window.
constexpr int kSwitchX = 1068, kSwitchY = 512;

std::optional<bool> setting(const std::string& data_dir, const char* key) {
  auto text = files::read(files::join(data_dir, "settings.json"));
  if (!text) return std::nullopt;
  auto doc = json::parse(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return json::get_bool(*doc, key);
}

std::string hostport(const HttpServer& http) { return "127.0.0.1:" + std::to_string(http.port()); }

class OurPages : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
    http.route("/a", html(solid_page("Page A", "#2050c0")));
    http.route("/report", html(""));
  }
  void go(Browser& b, const std::string& typed, const std::string& done) {
    in.press(XK_l, {XK_Control_L});
    std::this_thread::sleep_for(300ms);
    in.type(typed);
    in.press(XK_Return);
    ASSERT_TRUE(b.wait_trace_line(done, 15s)) << b.output();
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

// Global Privacy Control is on by default. A click on it turns the setting off only
// when the page both read that it is on and can tell the program: a page
// without its state shows no switch (or one falsely off, whose click asks
// for "on" again), and one without its channel is not heard.
TEST_F(OurPages, SettingsReadsItsStateAndIsHeardHoweverItIsReached) {
  struct Case {
    const char* name;
    bool start_on_settings;
    std::function<void(OurPages&, Browser&)> reach;
  };
  const Case cases[] = {
      {"an address typed over a web page", false,
       [](OurPages& t, Browser& b) { t.go(b, "tovra://settings#shields", std::string("tab 1 done ") + kSettings); }},
      {"Back from a web page", true,
       [](OurPages& t, Browser& b) {
         t.go(b, hostport(t.http) + "/a", "tab 1 done " + t.http.url("/a"));
         std::this_thread::sleep_for(800ms);
         t.in.press(XK_Left, {XK_Alt_L});
         ASSERT_TRUE(b.wait_trace_line(std::string("tab 1 done ") + kSettings, 15s)) << b.output();
       }},
      {"Reload after arriving from a web page", false,
       [](OurPages& t, Browser& b) {
         t.go(b, "tovra://settings#shields", std::string("tab 1 done ") + kSettings);
         std::this_thread::sleep_for(800ms);
         t.in.press(XK_F5);
         ASSERT_TRUE(b.wait_trace([](const std::string& l) { return l == std::string("tab 1 done ") + kSettings; }, 15s));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    Browser browser(x, data, {{"TOVRA_START", c.start_on_settings ? kSettings : http.url("/a")}});
    const std::string first = c.start_on_settings ? kSettings : http.url("/a");
    ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + first, 30s)) << browser.output();
    std::this_thread::sleep_for(1500ms);
    in.move(640, 400);
    c.reach(*this, browser);
    std::this_thread::sleep_for(2500ms);  // the state is read and drawn
    const std::string shot = shot_path(dir, "our-pages-settings.png");
    ASSERT_TRUE(x.screenshot(shot));
    ASSERT_NE(setting(browser.data_dir(), "send_gpc"), false);
    in.click(kSwitchX, kSwitchY);
    EXPECT_TRUE(eventually([&] { return setting(browser.data_dir(), "send_gpc") == false; }, 6s))
        << "the switch did not turn the setting off; see " << shot;
    in.press(XK_q, {XK_Control_L});
    EXPECT_EQ(browser.wait_exit(20s), 0) << browser.output();
  }
}

// A canvas filled with one grey reads back with some pixels nudged only
// under the protection; the count of nudged pixels goes to /report.
constexpr const char* kCanvasProbe = R"JS(
const c = document.createElement('canvas'); c.width = c.height = 32;
const g = c.getContext('2d'); g.fillStyle = 'rgb(100,100,100)'; g.fillRect(0, 0, 32, 32);
const d = g.getImageData(0, 0, 32, 32).data; let n = 0;
for (let i = 0; i < d.length; i += 4) if (d[i] !== 100) n++;
new Image().src = '/report?' + location.search.slice(1) + '=' + (n > 0 ? 'nudged' : 'real');
)JS";

// A tab opened with Ctrl+T starts on our new tab page; the web page typed
// into it next is protected, and once the setting is off a reload shows the
// real value.
TEST_F(OurPages, FingerprintProtectionReachesEveryWebPageWhileOn) {
  http.route("/fp", html(solid_page("Probe", "#208040", kCanvasProbe)));
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/a")},
                   {"TOVRA_TEST_MSGS", R"([{"t":"set","k":"fingerprint","v":false}])"},
                   {"TOVRA_TEST_MSGS_DELAY", "25"}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + http.url("/a"), 30s)) << browser.output();
  std::this_thread::sleep_for(1500ms);
  in.move(640, 400);
  in.press(XK_t, {XK_Control_L});
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) { return l.rfind("tab 2 done http://tovra.localhost/", 0) == 0; }, 10s))
      << browser.output();
  std::this_thread::sleep_for(1000ms);
  go(browser, hostport(http) + "/fp?first", "tab 2 done " + http.url("/fp?first"));
  ASSERT_TRUE(eventually([&] { return http.saw("/report?first="); }, 10s)) << dump(http);
  EXPECT_TRUE(http.saw("/report?first=nudged")) << dump(http);

  ASSERT_TRUE(eventually([&] { return setting(browser.data_dir(), "fingerprint") == false; }, 30s));
  go(browser, hostport(http) + "/fp?off", "tab 2 done " + http.url("/fp?off"));
  ASSERT_TRUE(eventually([&] { return http.saw("/report?off="); }, 10s)) << dump(http);
  EXPECT_TRUE(http.saw("/report?off=real")) << dump(http);
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0) << browser.output();
}

}  // namespace
}  // namespace tovra::e2e
