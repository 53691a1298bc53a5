// What a person used to other browsers does on the first day, in the real
// window with real input: a popup without a click is held behind a sign in
// the address field and a click opens one that keeps its opener; a link
// shows where it goes; the page's menu is ours, in the theme, and works from
// the keyboard; Ctrl+P previews and saves a PDF under the page's title;
// tabs from links open beside their page; the main menu moves with the arrows.
#include <gtest/gtest.h>

#include <string>

#include "core/files.h"
#include "e2e/harness.h"

// Last: Xlib defines macros (Status, None, Bool) that would rename ours.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPage = "2050C0";
constexpr int kPageX = 640, kPageY = 500;

class Conventions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
  }
  std::string shot(const std::string& name) const { return shot_path(dir, "conventions-" + name + ".png"); }
  bool shows(int px, int py, const std::string& colour, const std::string& name,
             std::chrono::milliseconds timeout = 15s) {
    return wait_pixel(x, shot(name), px, py, colour, timeout);
  }
  bool covered(int px, int py, const std::string& colour, const std::string& name,
               std::chrono::milliseconds timeout = 15s) {
    const std::string s = shot(name);
    return eventually([&] { return x.screenshot(s) && !pixel(s, px, py).empty() && pixel(s, px, py) != colour; },
                      timeout);
  }
  // A browser in `theme` whose first tab shows `path`.
  std::unique_ptr<Browser> start(const std::string& path, const std::string& theme = "light", TempDir* in_dir = nullptr) {
    TempDir& d = in_dir ? *in_dir : dir;
    EXPECT_TRUE(files::write(files::join(d.sub("data"), "settings.json"),
                             R"({"block_ads":false,"theme":")" + theme + R"("})")
                    .is_ok());
    auto b = std::make_unique<Browser>(x, d, std::map<std::string, std::string>{{"TOVRA_START", http.url(path)}});
    EXPECT_TRUE(b->wait_trace_line("tab 1 done " + http.url(path))) << b->output();
    in.move(kPageX, kPageY);
    EXPECT_TRUE(shows(kPageX, kPageY, kPage, theme + "-painted")) << "the page never painted";
    std::this_thread::sleep_for(500ms);  // the first frame is shown before the page takes input
    return b;
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

// Where the sign sits in the address field (left of the star), and a point
// inside the list it opens under the field's right end.
constexpr int kSignX = 1128, kSignY = 61;
constexpr int kSignPopupX = 1000, kSignPopupY = 140;

TEST_F(Conventions, APopupWithoutAClickWaitsBehindTheSignAndAClickOpensOneThatTalksBack) {
  http.route("/a", html(solid_page("Page A", "#" + std::string(kPage),
                                   "window.open('/pop');"
                                   "addEventListener('message',function(e){new Image().src='/got?'+e.data});"
                                   "addEventListener('click',function(){window.open('/signin','signin','width=420,height=360')})")));
  http.route("/pop", html(solid_page("Pop", "#ff0000")));
  http.route("/signin", html(solid_page("Sign in", "#00aa00", "window.opener&&window.opener.postMessage('signed-in','*')")));
  auto b = start("/a");
  ASSERT_TRUE(b->wait_trace_line("popup blocked in tab 1")) << b->trace_text();
  const std::string before = shot("sign-field");
  ASSERT_TRUE(covered(kSignX, kSignY, "F1F0ED", "sign")) << "no sign in the address field";
  EXPECT_EQ(b->trace_text().find("tab 2 "), std::string::npos) << "the popup opened on its own";
  EXPECT_FALSE(http.saw("/pop"));

  // The sign lists it; the keyboard goes down to "Open it".
  in.click(kSignX, kSignY);
  ASSERT_TRUE(covered(kSignPopupX, kSignPopupY, kPage, "sign-open")) << "the sign opened nothing\n" << b->trace_text();
  in.press(XK_Down);
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("tab 2 done " + http.url("/pop"))) << b->trace_text();

  // A click in the page opens its sign-in window, which reaches its opener.
  in.press(XK_1, {XK_Control_L});
  ASSERT_TRUE(shows(kPageX, kPageY, kPage, "back-to-a"));
  in.click(kPageX, kPageY);
  ASSERT_TRUE(b->wait_trace_line("tab 3 done " + http.url("/signin"))) << b->trace_text();
  EXPECT_TRUE(eventually([&] { return http.saw("/got?signed-in"); }, 10s)) << "window.opener was lost\n" << dump(http);
  EXPECT_TRUE(shows(kPageX, kPageY, "00AA00", "signin-shown")) << "the window the user asked for is not in front";
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(b->wait_exit(20s), 0);
}

TEST_F(Conventions, AlwaysAllowLetsTheSiteOpenItsNextPopup) {
  http.route("/a", html(solid_page("Page A", "#" + std::string(kPage), "window.open('/pop')")));
  http.route("/pop", html(solid_page("Pop", "#ff0000")));
  auto b = start("/a", "dark");  // the sign and its list in the dark theme
  ASSERT_TRUE(b->wait_trace_line("popup blocked in tab 1")) << b->trace_text();
  in.click(kSignX, kSignY);
  ASSERT_TRUE(covered(kSignPopupX, kSignPopupY, kPage, "allow-open"));
  in.press(XK_End);
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("tab 2 done " + http.url("/pop"))) << b->trace_text();
  // Reloaded, the page's window.open now opens at once.
  in.press(XK_1, {XK_Control_L});
  in.press(XK_F5);
  EXPECT_TRUE(b->wait_trace_line("tab 3 done " + http.url("/pop"))) << b->trace_text();
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(b->wait_exit(20s), 0);
}

// A link the pointer rests on: the bubble shows at the bottom left in the
// theme's card colour, and goes when the pointer leaves the link.
TEST_F(Conventions, HoveringALinkShowsWhereItGoesInBothThemes) {
  http.route("/links", html("<!doctype html><title>Links</title><style>html,body{margin:0;height:100%;background:#" +
                            std::string(kPage) + "}a{position:absolute;left:300px;top:150px;width:600px;height:200px;"
                            "background:#" + kPage + "}</style><a href='/far/away/target.html'></a>"));
  for (const auto& [theme, card] : {std::pair<std::string, std::string>{"light", "FFFFFF"}, {"dark", "2A2A2D"}}) {
    TempDir d;
    auto b = start("/links", theme, &d);
    in.move(600, 700);
    in.move(600, 350);  // on the link: page y 265
    ASSERT_TRUE(b->wait_trace_line("link bubble shown")) << theme << "\n" << b->trace_text();
    EXPECT_TRUE(shows(4, 790, card, "bubble-" + theme)) << theme << ": no bubble at the bottom left";
    in.move(600, 700);
    EXPECT_TRUE(shows(4, 790, kPage, "bubble-gone-" + theme)) << theme << ": the bubble stayed";
    in.press(XK_q, {XK_Control_L});
    EXPECT_EQ(b->wait_exit(20s), 0);
  }
}

// The page's menu is ours: the keyboard chooses "Open link in new tab", and
// each link opens behind, beside its page and after the one opened before.
TEST_F(Conventions, TheContextMenuOpensLinksBesideTheirPageByKeyboard) {
  http.route("/links", html("<!doctype html><title>Links</title><style>html,body{margin:0;height:100%;background:#" +
                            std::string(kPage) + "}a{position:absolute;width:200px;height:100px;background:#" + kPage +
                            "}</style><a id=a1 href='/l1' style='left:100px;top:100px'></a>"
                            "<a id=a2 href='/l2' style='left:500px;top:100px'></a>"));
  http.route("/l1", html(solid_page("L1", "#ff0000")));
  http.route("/l2", html(solid_page("L2", "#00ff00")));
  http.route("/other", html(solid_page("Other", "#ffff00")));
  auto b = start("/links");
  in.press(XK_t, {XK_Control_L});  // a tab at the far end first
  std::this_thread::sleep_for(500ms);
  in.type(http.url("/other"));
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("tab 2 done " + http.url("/other"))) << b->trace_text();
  in.press(XK_1, {XK_Control_L});
  ASSERT_TRUE(shows(kPageX, kPageY, kPage, "ctx-back"));
  in.click(200, 235, 3);  // the first link (page y 150)
  ASSERT_TRUE(covered(260, 260, kPage, "ctx-link")) << "no menu\n" << b->trace_text();
  in.press(XK_Down);
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("tab 3 done " + http.url("/l1"))) << b->trace_text();
  EXPECT_TRUE(b->wait_trace_line("context menu: newtab"));
  EXPECT_TRUE(shows(kPageX, kPageY, kPage, "ctx-stays")) << "the link's tab took the window";
  in.click(600, 235, 3);
  ASSERT_TRUE(covered(660, 260, kPage, "ctx-link2"));
  in.press(XK_Down);
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("tab 4 done " + http.url("/l2"))) << b->trace_text();
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(b->wait_exit(20s), 0);
  auto session = session_of(dir, *b);
  ASSERT_TRUE(session);
  const auto urls = tab_urls(*session);
  ASSERT_EQ(urls.size(), 4u);
  EXPECT_EQ(urls[0], http.url("/links"));
  EXPECT_EQ(urls[1], http.url("/l1"));
  EXPECT_EQ(urls[2], http.url("/l2"));
  EXPECT_EQ(urls[3], http.url("/other")) << "the tab opened first stays at the far end";
}

// Links opened with the middle button line up after their page, in the
// order they were opened, before a tab opened earlier at the far end.
TEST_F(Conventions, LinksOpenBesideTheirPageNotAtTheFarEnd) {
  http.route("/links", html("<!doctype html><title>Links</title><style>html,body{margin:0;height:100%;background:#" +
                            std::string(kPage) + "}a{position:absolute;width:200px;height:100px;background:#" + kPage +
                            "}</style><a href='/l1' style='left:100px;top:100px'></a>"
                            "<a href='/l2' style='left:500px;top:100px'></a>"));
  http.route("/l1", html(solid_page("L1", "#ff0000")));
  http.route("/l2", html(solid_page("L2", "#00ff00")));
  http.route("/other", html(solid_page("Other", "#ffff00")));
  auto b = start("/links");
  in.press(XK_t, {XK_Control_L});
  std::this_thread::sleep_for(500ms);
  in.type(http.url("/other"));
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("tab 2 done " + http.url("/other"))) << b->trace_text();
  in.press(XK_1, {XK_Control_L});
  ASSERT_TRUE(shows(kPageX, kPageY, kPage, "middle-back"));
  std::this_thread::sleep_for(300ms);
  in.click(200, 235, 2);
  ASSERT_TRUE(b->wait_trace_line("tab 3 done " + http.url("/l1"))) << b->trace_text();
  in.click(600, 235, 2);
  ASSERT_TRUE(b->wait_trace_line("tab 4 done " + http.url("/l2"))) << b->trace_text();
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(b->wait_exit(20s), 0);
  auto session = session_of(dir, *b);
  ASSERT_TRUE(session);
  EXPECT_EQ(tab_urls(*session),
            (std::vector<std::string>{http.url("/links"), http.url("/l1"), http.url("/l2"), http.url("/other")}));
}

// "Save link as…" asks where, offering the link's own name, and the file
// lands where the user said.
TEST_F(Conventions, SaveLinkAsAsksWhereAndSavesThere) {
  http.route("/links", html("<!doctype html><title>Links</title><style>html,body{margin:0;height:100%;background:#" +
                            std::string(kPage) + "}a{position:absolute;left:100px;top:100px;width:200px;height:100px;"
                            "background:#" + kPage + "}</style><a href='/notes.txt'></a>"));
  HttpResponse notes = html("tiny owls\n");
  notes.content_type = "text/plain";
  http.route("/notes.txt", notes);
  const std::string downloads = dir.sub("home") + "/Downloads";
  files::make_dirs(downloads);
  auto b = start("/links");
  in.click(200, 235, 3);
  ASSERT_TRUE(covered(260, 260, kPage, "save-menu")) << "no menu\n" << b->trace_text();
  for (int i = 0; i < 5; ++i) in.press(XK_Down);  // new tab, private, bookmark, copy, save
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("context menu: savelink")) << b->trace_text();
  ASSERT_TRUE(covered(640, 300, kPage, "save-picker")) << "no file picker\n" << b->trace_text();
  std::this_thread::sleep_for(300ms);
  in.press(XK_Return);
  EXPECT_TRUE(eventually([&] { auto r = files::read(downloads + "/notes.txt"); return r.is_ok() && r.value() == "tiny owls\n"; }, 15s))
      << b->trace_text();
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(b->wait_exit(20s), 0);
}

// The page's own menu in both themes, over a plain part of the page:
// back and forward greyed, reload, save, print and source.
TEST_F(Conventions, ThePageMenuFollowsTheTheme) {
  http.route("/a", html(solid_page("Page A", "#" + std::string(kPage))));
  for (const auto& [theme, card] : {std::pair<std::string, std::string>{"light", "FFFFFF"}, {"dark", "2A2A2D"}}) {
    TempDir d;
    auto b = start("/a", theme, &d);
    in.click(kPageX, kPageY, 3);
    EXPECT_TRUE(shows(kPageX + 230, kPageY + 10, card, "page-menu-" + theme)) << theme;
    in.press(XK_Escape);
    EXPECT_TRUE(shows(kPageX + 230, kPageY + 10, kPage, "page-menu-closed-" + theme)) << theme << ": Escape left it";
    in.press(XK_q, {XK_Control_L});
    EXPECT_EQ(b->wait_exit(20s), 0);
  }
}

// Ctrl+P brings the preview; its Save as PDF (Ctrl+S) offers the page's
// title as the name, and the file is made in the folder chosen.
TEST_F(Conventions, CtrlPPreviewsAndSavesAPdfNamedAfterThePage) {
  http.route("/r", html(solid_page("Quarterly: report/2027", "#" + std::string(kPage))));
  const std::string downloads = dir.sub("home") + "/Downloads";
  files::make_dirs(downloads);
  auto b = start("/r");
  in.press(XK_p, {XK_Control_L});
  ASSERT_TRUE(b->wait_trace_line("print: preview ready", 30s)) << b->trace_text();
  std::this_thread::sleep_for(500ms);
  x.screenshot(shot("print-preview"));
  const std::string preview = region_signature(shot("print-preview"), 400, 200, 480, 200);
  in.press(XK_s, {XK_Control_L});
  // The file picker comes up over the previewed page, the name chosen.
  const std::string picker = shot("print-picker");
  ASSERT_TRUE(eventually([&] { return x.screenshot(picker) && region_signature(picker, 400, 200, 480, 200) != preview; }, 15s))
      << "no file picker\n" << b->trace_text();
  std::this_thread::sleep_for(300ms);
  in.press(XK_Return);
  ASSERT_TRUE(b->wait_trace_line("print: PDF saved", 30s)) << b->trace_text();
  const std::string pdf = downloads + "/Quarterly: report_2027.pdf";
  auto bytes = files::read(pdf);
  ASSERT_TRUE(bytes.is_ok()) << pdf << "\n" << b->trace_text();
  EXPECT_EQ(bytes.value().substr(0, 5), "%PDF-");
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(b->wait_exit(20s), 0);
}

// The main menu moves with the arrow keys; Enter chooses.
TEST_F(Conventions, TheMenuMovesWithArrowKeys) {
  http.route("/a", html(solid_page("Page A", "#" + std::string(kPage))));
  auto b = start("/a");
  in.click(1256, 61);
  ASSERT_TRUE(covered(1100, 300, kPage, "menu-open"));
  in.press(XK_Down);
  in.press(XK_Down);
  in.press(XK_Up);
  in.press(XK_Return);  // the first row: New tab
  EXPECT_TRUE(b->wait_trace([](const std::string& l) { return l.rfind("tab 2 done http://tovra.localhost/newtab", 0) == 0; }))
      << b->trace_text();
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(b->wait_exit(20s), 0);
}

// A private tab starts on a page that says what private means here.
TEST_F(Conventions, APrivateTabSaysWhatPrivateMeans) {
  http.route("/a", html(solid_page("Page A", "#" + std::string(kPage))));
  auto b = start("/a", "dark");
  in.press(XK_n, {XK_Control_L, XK_Shift_L});
  ASSERT_TRUE(b->wait_trace_line("tab 2 done (private)")) << b->trace_text();
  const std::string s = shot("private-start");
  EXPECT_TRUE(eventually([&] { return x.screenshot(s) && colours(s, 280, 230, 720, 120) > 4; }, 15s))
      << "no note on the private start page: " << s;
  in.press(XK_q, {XK_Control_L});
  EXPECT_EQ(b->wait_exit(20s), 0);
}

}  // namespace
}  // namespace tovra::e2e
