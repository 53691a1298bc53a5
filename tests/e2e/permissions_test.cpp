// A site asks for a permission the site rules leave to the user: the prompt
// under the address bar asks, a real click answers, and the answer holds
// for the whole site while the browser runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Asks on every click and shows the answer in its title and its colour.
constexpr const char* kAsk = R"HTML(<!doctype html><html><head><title>ask</title>
<style>html,body{margin:0;height:100%;background:#808080}</style></head><body><script>
addEventListener('click', function () {
  Notification.requestPermission().then(function (r) {
    document.title = r;
    document.body.style.background = r === 'granted' ? '#20a040' : r === 'denied' ? '#c02020' : '#2050c0';
    new Image().src = '/report?' + r + '&' + Date.now();
  });
});
</script></body></html>)HTML";

// Asks to lock the pointer on every click; says whether it got it.
constexpr const char* kLock = R"HTML(<!doctype html><html><head><title>lock</title>
<style>html,body{margin:0;height:100%;background:#808080}</style></head><body><script>
addEventListener('click', function () { document.body.requestPointerLock(); });
document.addEventListener('pointerlockchange', function () {
  var r = document.pointerLockElement ? 'locked' : 'unlocked';
  document.title = r;
  new Image().src = '/report?' + r + '&' + Date.now();
});
document.addEventListener('pointerlockerror', function () { new Image().src = '/report?error&' + Date.now(); });
</script></body></html>)HTML";

// The prompt's buttons in a 1280 x 800 window (toolbar 85 px high).
constexpr int kAllowX = 396, kBlockX = 308, kButtonsY = 206;

int reports(const HttpServer& http, const std::string& answer) {
  const auto q = queries(http, "/report");
  return static_cast<int>(std::count_if(q.begin(), q.end(), [&](const std::string& s) {
    return s.rfind(answer + "&", 0) == 0;
  }));
}

int prompts(const Browser& b) {
  const auto lines = b.trace();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("permission prompt: ", 0) == 0;
  }));
}

class Permissions : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
    a.route("/ask", html(kAsk));
    other_port.route("/ask", html(kAsk));
    a.route("/lock", html(kLock));
  }
  // Types `address` into the address field and waits for its load.
  void go(Browser& b, const std::string& address, const std::string& url) {
    in.press(XK_l, {XK_Control_L});
    std::this_thread::sleep_for(300ms);
    in.type(address);
    in.press(XK_Return);
    ASSERT_TRUE(b.wait_trace_line("tab 1 done " + url, 15s)) << b.output();
    ASSERT_TRUE(wait_pixel(x, shot_path(dir, "perm-page.png"), 640, 500, "808080", 15s));
    // A page in a renderer of its own may drop a click just after its first frame.
    std::this_thread::sleep_for(800ms);
  }
  // Clicks the page, which asks; waits for the prompt naming `site`.
  void ask_and_wait_for_prompt(Browser& b, const std::string& site, const std::string& kind = "notifications") {
    in.click(640, 500);
    const bool asked = b.wait_trace_line("permission prompt: " + kind + " for " + site, 15s);
    if (!asked) x.screenshot(shot_path(dir, "perm-no-prompt.png"));
    ASSERT_TRUE(asked) << b.trace_text();
    // Painted, and past the moment in which the prompt takes no click.
    const std::string shot = shot_path(dir, "perm-prompt.png");
    ASSERT_TRUE(eventually([&] { return x.screenshot(shot) && pixel(shot, kBlockX, kButtonsY) != pixel(shot, kAllowX, kButtonsY); }, 10s))
        << "no prompt buttons; see " << shot;
    std::this_thread::sleep_for(700ms);
  }

  XServer x{1280, 800};
  Input in{x};
  HttpServer a, other_port;
  TempDir dir;
};

TEST_F(Permissions, ThePromptAsksAndTheAnswerHoldsForTheSite) {
  // Notifications are refused with location unless the user lets sites ask.
  write_settings(dir, R"({"block_ads":false,"deny_location":false})");
  Browser browser(x, dir, {{"TOVRA_START", a.url("/ask")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + a.url("/ask"), 30s)) << browser.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "perm-page.png"), 640, 500, "808080", 15s));
  std::this_thread::sleep_for(500ms);

  ask_and_wait_for_prompt(browser, "127.0.0.1");
  EXPECT_EQ(reports(a, "granted") + reports(a, "denied") + reports(a, "default"), 0) << "answered before the user did";
  in.click(kAllowX, kButtonsY);
  ASSERT_TRUE(eventually([&] { return reports(a, "granted") == 1; }, 10s)) << dump(a);
  EXPECT_TRUE(wait_pixel(x, shot_path(dir, "perm-granted.png"), 640, 500, "20A040", 10s));

  // Asked again, from the same page and from another port of the same site: no prompt.
  in.click(640, 500);
  ASSERT_TRUE(eventually([&] { return reports(a, "granted") == 2; }, 10s)) << dump(a);
  go(browser, "127.0.0.1:" + std::to_string(other_port.port()) + "/ask", other_port.url("/ask"));
  in.click(640, 500);
  ASSERT_TRUE(eventually([&] { return reports(other_port, "granted") == 1; }, 10s)) << dump(other_port);
  EXPECT_EQ(prompts(browser), 1);

  // Another site is asked anew, and Block refuses.
  const std::string local = "http://localhost:" + std::to_string(a.port()) + "/ask";
  go(browser, "localhost:" + std::to_string(a.port()) + "/ask", local);
  ask_and_wait_for_prompt(browser, "localhost");
  in.click(kBlockX, kButtonsY);
  ASSERT_TRUE(eventually([&] { return reports(a, "denied") == 1; }, 10s)) << dump(a);
  EXPECT_TRUE(wait_pixel(x, shot_path(dir, "perm-denied.png"), 640, 500, "C02020", 10s));

  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.output();
  // The page's own title said so.
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, a.url("/ask"), "granted"));
  EXPECT_TRUE(visited(*history, local, "denied"));
}

// Pointer lock is put to the user too; once allowed, the page has the pointer.
TEST_F(Permissions, PointerLockIsAskedAndThenGranted) {
  Browser browser(x, dir, {{"TOVRA_START", a.url("/lock")}});
  ASSERT_TRUE(browser.wait_trace_line("tab 1 done " + a.url("/lock"), 30s)) << browser.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "perm-page.png"), 640, 500, "808080", 15s));
  std::this_thread::sleep_for(500ms);
  ask_and_wait_for_prompt(browser, "127.0.0.1", "pointer");
  EXPECT_FALSE(a.saw("/report?")) << dump(a);
  in.click(kAllowX, kButtonsY);
  EXPECT_TRUE(eventually([&] { return a.saw("/report?locked"); }, 10s)) << dump(a);
  in.press(XK_Escape);  // gives the pointer back
  EXPECT_TRUE(eventually([&] { return a.saw("/report?unlocked"); }, 10s)) << dump(a);
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(browser.wait_exit(20s), 0) << browser.output();
}

}  // namespace
}  // namespace tovra::e2e
