// Page commands in the real window: history moves, reload, zoom, find, full
// screen, developer tools, pages that open windows, private tabs, the tab
// strip's titles and icons, and the exit paths that save everything.
//
// Each run is driven by one TOVRA_TEST_JS list (0.9 s apart): "page:" items
// run in the active tab, the others in the toolbar, which sends the same
// messages the user's clicks would. Pages report what they see by loading an
// image from the loopback server, so the server's request list is the probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/session.h"
#include "core/files.h"
#include "core/json.h"
#include "data/data_store.h"
#include "e2e/harness.h"

// Last: Xlib defines macros (Status, None, Bool) that would rename ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

long count_path(const HttpServer& http, const std::string& path) {
  const auto all = http.requests();
  return std::count_if(all.begin(), all.end(), [&](const HttpRequest& r) { return r.path == path; });
}

const HttpRequest* first_request(const std::vector<HttpRequest>& all, const std::string& path) {
  for (const auto& r : all)
    if (r.path == path) return &r;
  return nullptr;
}

// Names of the top-level windows on the display.
std::string window_names(const XServer& x) {
  std::string out;
  const std::string cmd = "xwininfo -display " + x.display() + " -root -children 2>/dev/null";
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// Sends WM_DELETE_WINDOW to the largest top-level window that takes it, as a
// window manager does when the user closes a window; false when none does.
bool request_close(const XServer& x) {
  Display* d = XOpenDisplay(x.display().c_str());
  if (!d) return false;
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
  Window root = DefaultRootWindow(d), parent = 0, *children = nullptr, target = 0;
  unsigned n = 0;
  long best = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      Atom* list = nullptr;
      int count = 0;
      bool takes = false;
      if (XGetWMProtocols(d, children[i], &list, &count)) {
        takes = std::find(list, list + count, del) != list + count;
        XFree(list);
      }
      XWindowAttributes a;
      if (takes && XGetWindowAttributes(d, children[i], &a) && long(a.width) * a.height > best) {
        best = long(a.width) * a.height;
        target = children[i];
      }
    }
    if (children) XFree(children);
  }
  if (target) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(del);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
  }
  XCloseDisplay(d);
  return target != 0;
}

// A toolbar script that sends one toolbar message.
std::string toolbar_msg(const std::string& js_object) {
  return "ipc.postMessage(JSON.stringify(" + js_object + "))";
}
std::string key(const std::string& name) { return toolbar_msg("{t:'key',k:'" + name + "'}"); }
// A page script that reports `expr` to the server as /<what>?<value>.
std::string report(const HttpServer& http, const std::string& what, const std::string& expr) {
  return "page:new Image().src='" + http.url("/" + what) + "?'+encodeURIComponent(" + expr + ")";
}

// A valid 1 x 1 PNG (the tab strip drops an icon that fails to load).
std::string png_1x1() {
  static const char* hex =
      "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d4944415478da63fccfc0500f00"
      "0485018084a98c210000000049454e44ae426082";
  std::string out;
  for (const char* h = hex; h[0] && h[1]; h += 2) out += static_cast<char>(std::stoi(std::string(h, 2), nullptr, 16));
  return out;
}

std::string js_list(const std::vector<std::string>& items) {
  json::Json a = json::Json::array();
  for (const auto& i : items) a.push_back(i);
  return json::dump(a);
}

TEST(Commands, HistoryMovesReloadZoomFindAndTheTabStrip) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string icon = "<link rel=\"icon\" href=\"/b.png\">";
  http.route("/a", html(solid_page("Page A", "#2050c0")));
  http.route("/b.png", HttpResponse{200, "image/png", png_1x1(), {}});
  http.route("/b", html(icon + solid_page("Page B", "#20a040", "document.body.append('a needle here')")));
  TempDir dir;
  const std::string a = http.url("/a"), b = http.url("/b");
  const std::string strip = "new Image().src='" + http.url("/strip") +
                            "?'+encodeURIComponent(document.body.innerText+' '+"
                            "[...document.images].map(i=>i.src).join(' '))";
  const std::vector<std::string> steps = {
      "page:location.href='" + b + "'",               // 4.0 s
      "0",
      toolbar_msg("{t:'back'}"),                      // 5.8
      "0",
      toolbar_msg("{t:'fwd'}"),                       // 7.6
      "0",
      toolbar_msg("{t:'reload'}"),                    // 9.4
      "0",
      strip,                                          // 11.2
      key("zi"),                                      // 12.1
      key("zi"),                                      // 13.0
      report(http, "dpr", "devicePixelRatio"),        // 13.9
      key("z0"),                                      // 14.8
      report(http, "dpr0", "devicePixelRatio"),       // 15.7  (find "needle" at 16.0)
      report(http, "sel", "String(getSelection())"),  // 16.6  (find bar at 16.8, empty find at 17.6)
      "0",                                            // 17.5
      report(http, "sel2", "String(getSelection())"), // 18.4
      toolbar_msg("{t:'win',v:'close'}"),             // 19.3
  };
  Browser browser(x, dir,
                  {{"TOVRA_START", a},
                   {"TOVRA_TEST_JS", js_list(steps)},
                   {"TOVRA_TEST_JS_DELAY", "4"},
                   {"TOVRA_TEST_MSGS", R"([{"t":"find","v":"NEEDLE"},{"t":"menu","v":"find"}, {"t":"find","v":""}])"},
                   {"TOVRA_TEST_MSGS_DELAY", "16"}});
  // The find bar from the menu row lies over the page's top right corner.
  const std::string shot = dir.path() + "/find.png";
  auto green = [&](int px, int py) { return pixel(shot, px, py) == "20A040"; };
  ASSERT_TRUE(eventually([&] { return x.screenshot(shot) && green(640, 400) && green(1100, 120); }, 30s))
      << browser.output();
  EXPECT_TRUE(eventually([&] { return x.screenshot(shot) && green(640, 400) && !green(1100, 120); }, 15s));
  ASSERT_EQ(browser.wait_exit(40s), 0) << browser.output();

  const auto lines = browser.trace();
  auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
  EXPECT_EQ(count("tab 1 done " + a), 2) << "back";
  EXPECT_EQ(count("tab 1 done " + b), 3) << "forward, then reload";
  EXPECT_EQ(count_path(http, "/b"), 3) << dump(http);
  // The tab strip shows the active tab's title and the page's own icon.
  const auto strips = queries(http, "/strip");
  ASSERT_EQ(strips.size(), 1u) << dump(http);
  EXPECT_NE(strips[0].find("Page%20B"), std::string::npos) << strips[0];
  EXPECT_NE(strips[0].find("%2Fb.png"), std::string::npos) << strips[0];
  // Two zoom steps from 100 % are 125 %; "z0" goes back to 100 %.
  EXPECT_EQ(queries(http, "/dpr"), std::vector<std::string>{"1.25"});
  EXPECT_EQ(queries(http, "/dpr0"), std::vector<std::string>{"1"});
  // Find highlights the match without taking the page's selection, and an
  // empty query leaves none behind (its count and start are tested with the
  // find bar itself).
  EXPECT_EQ(queries(http, "/sel"), std::vector<std::string>{""});
  EXPECT_EQ(queries(http, "/sel2"), std::vector<std::string>{""});

  // The toolbar's close saved the session and the history.
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  ASSERT_EQ(session->tabs.size(), 1u);
  EXPECT_EQ(session->tabs[0].url, b);
  EXPECT_EQ(session->tabs[0].title, "Page B");
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, a, "Page A"));
  EXPECT_TRUE(visited(*history, b, "Page B"));
}

TEST(Commands, FullScreenDevToolsNewWindowsAndPrivateTabs) {
  XServer x(1400, 900);
  ASSERT_TRUE(x.ok());
  HttpServer http;
  auto with_cookie = [](std::string body, const std::string& cookie) {
    HttpResponse r = html(std::move(body));
    r.headers.push_back({"Set-Cookie", cookie + "=1; Max-Age=86400; Path=/"});
    return r;
  };
  http.route("/p", with_cookie(solid_page("Pub", "#3070d0"), "tvpublic"));
  http.route("/w1", html(solid_page("W1", "#3070d0")));
  http.route("/w2", html(solid_page("W2", "#3070d0")));
  http.route("/q", with_cookie(solid_page("Q", "#c02080"), "tvprivate"));
  http.route("/q2", with_cookie(solid_page("Q2", "#c02080"), "tvprivchild"));
  TempDir dir;
  const std::string p = http.url("/p");
  const std::vector<std::string> steps = {
      key("fs"),  // 4.0 s
      "0", "0", "0",
      key("fs"),  // 7.6
      "0", "0", "0",
      key("dev"),  // 11.2
      "page:window.open('" + http.url("/w1") + "')",  // 12.1: tab 2
      "0",
      "page:var l=document.createElement('a');l.href='" + http.url("/w2") +
          "';l.target='_blank';document.body.append(l);l.click()",  // 13.9: tab 3
      "0", "0", "0",                                 // private tab 4 at 15.0
      "page:window.open('" + http.url("/q2") + "')",  // 16.6: tab 5
      "0", "0",
      key("W"),  // 19.3
  };
  // The site may open windows on its own (its popups are allowed): what is
  // checked here is what the windows it opens become.
  write_settings(dir, R"({"block_ads":false,"allow_popups":["127.0.0.1"]})");
  Browser browser(x, dir,
                  {{"TOVRA_START", p},
                   {"TOVRA_TEST_JS", js_list(steps)},
                   {"TOVRA_TEST_JS_DELAY", "4"},
                   {"TOVRA_TEST_MSGS", "[{\"t\":\"private\",\"v\":\"" + http.url("/q") + "\"}]"},
                   {"TOVRA_TEST_MSGS_DELAY", "15"}});
  const std::string shot = dir.path() + "/shot.png";
  auto at = [&](int px, int py) { return x.screenshot(shot) ? pixel(shot, px, py) : std::string(); };
  ASSERT_TRUE(eventually([&] { return at(640, 400) == "3070D0"; }, 20s)) << browser.output();
  EXPECT_EQ(pixel(shot, 1350, 850), "000000");  // outside the 1280 x 800 window
  // Full screen: the page fills the whole screen, the bars are hidden.
  EXPECT_TRUE(eventually([&] { return at(1390, 890) == "3070D0"; }, 10s)) << shot;
  EXPECT_EQ(pixel(shot, 700, 10), "3070D0");
  // And back to the window's own size.
  EXPECT_TRUE(eventually([&] { return at(1390, 890) == "000000"; }, 10s)) << shot;
  EXPECT_EQ(pixel(shot, 1270, 790), "3070D0");
  // The developer tools come up as a second top-level window.
  EXPECT_TRUE(eventually([&] { return window_names(x).find("DevTools") != std::string::npos; }, 12s))
      << window_names(x);

  ASSERT_EQ(browser.wait_exit(40s), 0) << browser.output();
  const auto lines = browser.trace();
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // window.open and target=_blank become tabs; so does window.open in a private tab.
  EXPECT_TRUE(has("tab 2 done " + http.url("/w1")));
  EXPECT_TRUE(has("tab 3 done " + http.url("/w2")));
  // Private tabs are traced without their addresses.
  EXPECT_TRUE(has("tab 4 done (private)"));
  EXPECT_TRUE(has("tab 5 done (private)"));
  EXPECT_TRUE(http.saw("/q2"));

  // Private tabs have their own cookie jar: the page opened from one is
  // private too and never sees the ordinary profile's cookie.
  const auto all = http.requests();
  const HttpRequest* w1 = first_request(all, "/w1");
  const HttpRequest* q2 = first_request(all, "/q2");
  ASSERT_TRUE(w1 && q2) << dump(http);
  EXPECT_NE(w1->headers.count("cookie") ? w1->headers.at("cookie").find("tvpublic") : std::string::npos,
            std::string::npos);
  EXPECT_EQ(q2->headers.count("cookie") ? q2->headers.at("cookie").find("tvpublic") : std::string::npos,
            std::string::npos);

  // Nothing of the private tabs is kept: not in history, not in the session,
  // and none of their cookies on disk; the ordinary tabs' are.
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, p, "Pub"));
  EXPECT_TRUE(visited(*history, http.url("/w1")));
  EXPECT_TRUE(visited(*history, http.url("/w2")));
  EXPECT_FALSE(visited(*history, http.url("/q")));
  EXPECT_FALSE(visited(*history, http.url("/q2")));
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  EXPECT_EQ(tab_urls(*session), (std::vector<std::string>{p, http.url("/w1"), http.url("/w2")}));
  EXPECT_EQ(session->active, 4u);
  std::string jar;
  for (const char* name : {"Cookies", "Default/Cookies"})
    if (auto c = files::read(files::join(files::join(browser.data_dir(), "profile"), name))) jar += *c;
  EXPECT_NE(jar.find("tvpublic"), std::string::npos);
  EXPECT_EQ(jar.find("tvprivate"), std::string::npos);
  EXPECT_EQ(jar.find("tvprivchild"), std::string::npos);
}

// Every way out saves the session and the history first and ends with 0.
// ("W" and the toolbar's close are covered above.)
class ExitPath : public ::testing::TestWithParam<const char*> {};

TEST_P(ExitPath, SavesEverythingAndEndsWithZero) {
  const std::string how = GetParam();
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/a", html(solid_page("Only", "#2050c0")));
  http.route("/b", html(solid_page("Second", "#2050c0")));
  TempDir dir;
  const std::string a = http.url("/a"), b = http.url("/b");
  std::map<std::string, std::string> env{{"TOVRA_START", a}};
  if (how == "last_tab") {
    env["TOVRA_TEST_KEYS"] = "w";
    env["TOVRA_TEST_KEYS_DELAY"] = "4";
  }
  if (how == "window_close") env["TOVRA_START"] = a + "," + b;
  Browser browser(x, dir, env);
  if (how == "window_close") {
    ASSERT_TRUE(browser.wait_trace_line("tab 2 done " + b)) << browser.output();
    std::this_thread::sleep_for(500ms);  // the title arrives just after the load
    ASSERT_TRUE(request_close(x));
  }
  ASSERT_EQ(browser.wait_exit(30s), 0) << browser.output();
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, a, "Only"));
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  // Closing the last tab removes it before the save.
  const std::vector<std::string> expected = how == "window_close" ? std::vector<std::string>{a, b}
                                                                  : std::vector<std::string>{};
  EXPECT_EQ(tab_urls(*session), expected);
}

INSTANTIATE_TEST_SUITE_P(Commands, ExitPath, ::testing::Values("last_tab", "window_close"));

}  // namespace
}  // namespace tovra::e2e
