// Saved passwords in the real window: a login typed with real keys is
// offered for saving under the address bar, kept sealed, and filled in when
// the page comes back and the user first touches it; a private tab offers
// and fills nothing, a frame of another origin is never filled, and neither
// the trace nor any file of the data folder holds the password in the clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/files.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "Tr0ub4dor-3x";

// A login form. It reports a fill of ours (an input event no key made) with
// the user name and whether the password is the right one, every press, and
// a password it could read before the user touched the page at all.
std::string login_page() {
  return std::string(R"HTML(<!doctype html><html><head><title>login</title><style>
html,body{margin:0;height:100%;background:#808080}
input,button{position:absolute;left:100px;width:300px;height:36px;font-size:18px;box-sizing:border-box}
#u{top:60px}#p{top:120px}#go{top:180px;width:120px}
</style></head><body><form method="post" action="/welcome">
<input id="u" name="u" autocomplete="username"><input id="p" name="p" type="password">
<button id="go">Log in</button></form><script>
var u = document.getElementById('u'), p = document.getElementById('p'), touched = false;
var say = function (q) { new Image().src = '/report?' + q + '&' + Date.now(); };
addEventListener('pointerdown', function () { touched = true; say('touched'); }, true);
addEventListener('keydown', function () { touched = true; }, true);
p.addEventListener('input', function (e) {
  if (!e.isTrusted) say('filled&u=' + encodeURIComponent(u.value) + '&ok=' + (p.value === ')HTML") +
         kPassword + R"HTML(' ? 1 : 0));
});
setInterval(function () { if (!touched && p.value) say('early'); }, 100);
</script></body></html>)HTML";
}

// Where the page's fields are on screen (the toolbar is 85 px high).
constexpr int kFieldX = 250, kUserY = 85 + 78, kPasswordY = 85 + 138;

int count(const HttpServer& http, const std::string& prefix) {
  const auto q = queries(http, "/report");
  return static_cast<int>(
      std::count_if(q.begin(), q.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

int lines_starting(const Browser& b, const std::string& prefix) {
  const auto lines = b.trace();
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Every file under `root` whose bytes hold `needle`.
std::vector<std::string> files_holding(const std::string& root, const std::string& needle) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::ifstream f(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    if (ss.str().find(needle) != std::string::npos) out.push_back(it->path().string());
  }
  return out;
}

class Passwords : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
    site.route("/login", html(login_page()));
    site.route("/welcome", html(solid_page("welcome", "#3070b0")));
    site.route("/report", html(""));
    site.route("/api", html("{}"));
    // A login sent by the page's own script: no form, a button that fetches.
    site.route("/jslogin", html(R"HTML(<!doctype html><html><head><title>js</title><style>
html,body{margin:0;height:100%;background:#808080}
input,button{position:absolute;left:100px;width:300px;height:36px;font-size:18px;box-sizing:border-box}
#u{top:60px}#p{top:120px}#go{top:180px;width:120px}
</style></head><body><input id="u"><input id="p" type="password"><button id="go" type="button">Log in</button>
<script>document.getElementById('go').onclick = function () {
  fetch('/api', {method: 'POST', body: document.getElementById('u').value}).then(function (r) { return r.json(); });
};</script></body></html>)HTML"));
    other.route("/outer", html(R"HTML(<!doctype html><html><head><title>outer</title>
<style>html,body{margin:0;height:100%;background:#808080}iframe{border:0;width:100%;height:100%}</style></head>
<body><iframe src=")HTML" + site.url("/login") + R"HTML("></iframe></body></html>)HTML"));
  }
  void wait_page(Browser& b, const std::string& line, const std::string& colour = "808080") {
    ASSERT_TRUE(b.wait_trace_line(line, 30s)) << b.trace_text();
    ASSERT_TRUE(wait_pixel(x, shot_path(dir, "pw-page.png"), 900, 600, colour, 15s));
    // A page in a renderer of its own may drop a click just after its first frame.
    std::this_thread::sleep_for(800ms);
  }
  void go(const std::string& address) {
    in.press(XK_l, {XK_Control_L});
    std::this_thread::sleep_for(300ms);
    in.type(address);
    in.press(XK_Return);
  }
  // Types the login with real keys and sends it with Enter.
  void log_in(const std::string& user, const std::string& password) {
    in.click(kFieldX, kUserY);
    in.type(user);
    in.click(kFieldX, kPasswordY);
    in.type(password);
    in.press(XK_Return);
  }
  // Waits for the prompt to be painted and past the moment it takes no click.
  void see_prompt(Browser& b, const std::string& name) {
    ASSERT_TRUE(b.wait_trace_line("password prompt: save for 127.0.0.1:" + std::to_string(site.port()), 15s))
        << b.trace_text();
    const std::string shot = shot_path(dir, name);
    ASSERT_TRUE(eventually([&] { return x.screenshot(shot) && pixel(shot, kSaveX, kButtonsY) != pixel(shot, 140, kButtonsY); }, 10s))
        << "no prompt buttons; see " << shot;
    std::this_thread::sleep_for(700ms);
    x.screenshot(shot);
  }

  // The prompt's buttons, right to left: Save, Not now, Never for this site.
  static constexpr int kSaveX = 470, kLaterX = 390, kNeverX = 220, kButtonsY = 184;

  XServer x{1280, 800};
  Input in{x};
  HttpServer site, other;
  TempDir dir;
};

TEST_F(Passwords, SavedOnceFilledOnReturnNeverInPrivateOrForeignFramesNorInTheClear) {
  write_settings(dir, R"({"theme":"light","lang":"en"})");
  const std::string login = site.url("/login");
  const std::string address = "127.0.0.1:" + std::to_string(site.port()) + "/login";
  const std::string origin = "http://127.0.0.1:" + std::to_string(site.port());
  Browser browser(x, dir, {{"TOVRA_START", login}});
  wait_page(browser, "tab 1 done " + login);

  log_in("alice", kPassword);
  see_prompt(browser, "pw-prompt-light.png");
  in.click(kSaveX, kButtonsY);
  ASSERT_TRUE(browser.wait_trace_line("password saved for " + origin, 10s)) << browser.trace_text();

  // The tab goes; the page comes back in another one.
  in.press(XK_t, {XK_Control_L});
  ASSERT_TRUE(browser.wait_trace([](const std::string& l) { return l.rfind("tab 2 done ", 0) == 0; }, 15s));
  in.press(XK_Page_Up, {XK_Control_L});
  std::this_thread::sleep_for(400ms);
  in.press(XK_w, {XK_Control_L});
  std::this_thread::sleep_for(400ms);
  go(address);
  wait_page(browser, "tab 2 done " + login);
  // Nothing is in the fields, for the page to read, before the user touches it.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count(site, "filled"), 0) << dump(site);
  in.click(kFieldX, kUserY);
  ASSERT_TRUE(eventually([&] { return count(site, "filled&u=alice&ok=1") == 1; }, 10s)) << dump(site);
  x.screenshot(shot_path(dir, "pw-filled.png"));
  EXPECT_EQ(count(site, "early"), 0) << "the page read a password before the user touched it";

  // A frame of another origin than its page's is never filled.
  go("127.0.0.1:" + std::to_string(other.port()) + "/outer");
  wait_page(browser, "tab 2 done " + other.url("/outer"));
  const int touched = count(site, "touched");
  in.click(kFieldX, kUserY);
  ASSERT_TRUE(eventually([&] { return count(site, "touched") > touched; }, 10s)) << dump(site);
  in.click(kFieldX, kPasswordY);
  std::this_thread::sleep_for(1500ms);  // the same page on top was filled well within this
  EXPECT_EQ(count(site, "filled"), 1) << "the frame was filled: " << dump(site);

  // A private tab neither fills nor offers.
  in.press(XK_n, {XK_Control_L, XK_Shift_L});
  ASSERT_TRUE(browser.wait_trace_line("tab 3 done (private)", 15s)) << browser.trace_text();
  go(address);
  wait_page(browser, "tab 3 done (private)");
  const int touched_private = count(site, "touched");
  in.click(kFieldX, kUserY);
  ASSERT_TRUE(eventually([&] { return count(site, "touched") > touched_private; }, 10s)) << dump(site);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(count(site, "filled"), 1) << "a private tab was filled: " << dump(site);
  log_in("bob", "an0ther-Secret");
  // The login's offer would come before the page it leads to (the start
  // page, the login, the welcome page).
  ASSERT_TRUE(eventually([&] { return lines_starting(browser, "tab 3 done (private)") >= 3; }, 15s))
      << browser.trace_text();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "pw-private.png"), 900, 600, "3070B0", 15s));
  EXPECT_EQ(lines_starting(browser, "password prompt: "), 1) << browser.trace_text();

  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.output();
  // Kept, sealed: only the program's own reader sees it.
  const auto kept = read_data_file(dir, browser.data_dir(), "passwords.json");
  ASSERT_TRUE(kept) << "no passwords.json";
  EXPECT_NE(kept->find(kPassword), std::string::npos);
  EXPECT_NE(kept->find("\"alice\""), std::string::npos);
  EXPECT_EQ(kept->find("bob"), std::string::npos);
  EXPECT_EQ(files_holding(dir.path(), kPassword), std::vector<std::string>{}) << "in the clear";
  EXPECT_EQ(files_holding(dir.path(), "an0ther-Secret"), std::vector<std::string>{}) << "in the clear";
  std::ifstream trace(browser.trace_path());
  std::stringstream t;
  t << trace.rdbuf();
  EXPECT_FALSE(t.str().empty());
  EXPECT_EQ(t.str().find(kPassword), std::string::npos) << "in the trace";
}

// A script's login that neither submits nor leaves the page: the fetch after
// the click counts.
TEST_F(Passwords, AScriptsLoginByFetchIsOffered) {
  const std::string page = site.url("/jslogin");
  Browser browser(x, dir, {{"TOVRA_START", page}});
  wait_page(browser, "tab 1 done " + page);
  in.click(kFieldX, kUserY);
  in.type("alice");
  in.click(kFieldX, kPasswordY);
  in.type(kPassword);
  in.click(160, 85 + 198);
  ASSERT_TRUE(eventually([&] { return site.saw("/api"); }, 10s)) << dump(site);
  ASSERT_TRUE(browser.wait_trace_line("password prompt: save for 127.0.0.1:" + std::to_string(site.port()), 15s))
      << browser.trace_text();
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.output();
}

// The prompt in the dark theme and in Norwegian; Never for this site holds.
TEST_F(Passwords, NeverForThisSiteIsNotAskedAgain) {
  write_settings(dir, R"({"theme":"dark","lang":"nb"})");
  const std::string login = site.url("/login");
  Browser browser(x, dir, {{"TOVRA_START", login}});
  wait_page(browser, "tab 1 done " + login);
  log_in("alice", kPassword);
  see_prompt(browser, "pw-prompt-dark-nb.png");
  in.click(kNeverX, kButtonsY);
  ASSERT_TRUE(browser.wait_trace_line("password never for http://127.0.0.1:" + std::to_string(site.port()), 10s))
      << browser.trace_text();
  go("127.0.0.1:" + std::to_string(site.port()) + "/login");
  wait_page(browser, "tab 1 done " + login);
  log_in("carol", "s0mething-else");
  ASSERT_TRUE(eventually([&] { return lines_starting(browser, "tab 1 done " + site.url("/welcome")) == 2; }, 15s))
      << browser.trace_text();
  EXPECT_EQ(lines_starting(browser, "password prompt: "), 1) << browser.trace_text();
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.output();
}

}  // namespace
}  // namespace tovra::e2e
