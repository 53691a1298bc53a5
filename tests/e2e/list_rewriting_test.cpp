// What the lists do beyond blocking, in the real window: parameters taken
// off the page's address and its requests, stand-ins for blocked scripts,
// windows refused, forwarding pages gone past, and rules for one method.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// A data folder whose lists folder holds `rules` (padded past the size a
// downloaded list must have) and, when given, `resources`.
TEST(ListParams, ARuleTakesItsParameterOffThePageAndItsImage) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/article",
             html("<!doctype html><html><head><title>Article</title></head><body>"
                  "<img src=\"/pixel.png?e2e_track=9&k=1\"></body></html>"));
  HttpResponse img;
  img.content_type = "image/png";
  img.body = "not really a png";
  http.route("/pixel.png", img);
  TempDir dir;
  prepare_lists(dir, "$removeparam=e2e_track\n");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/article?e2e_track=1&keep=2")}});

  ASSERT_TRUE(eventually([&] { return http.saw("/pixel.png"); }, 40s)) << dump(http) << browser.output();
  EXPECT_TRUE(http.saw("/article?keep=2")) << dump(http);
  EXPECT_TRUE(http.saw("/pixel.png?k=1")) << dump(http);
  const auto all = http.requests();
  EXPECT_EQ(std::count_if(all.begin(), all.end(),
                          [](const HttpRequest& r) { return r.path.find("e2e_track") != std::string::npos; }),
            0)
      << dump(http);
  EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const HttpRequest& r) { return r.path == "/article?keep=2"; }),
            1)
      << dump(http);
}

TEST(StandIns, ABlockedScriptIsAnsweredAndThePageKeepsWorking) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  // The page reports whether its ad library loaded (onload or onerror) and
  // whether the library's code ran; a blocked image with no stand-in fails.
  http.route("/article",
             html("<!doctype html><html><head><title>Article</title></head><body>"
                  "<script src=\"/ads/lib.js\" onload=\"fetch('/report?load=' + (window.adLibReady ? 'ran' : 'empty'))\""
                  " onerror=\"fetch('/report?load=failed')\"></script>"
                  "<img src=\"/ads/pixel.png\" onerror=\"fetch('/report?img=failed')\"></body></html>"));
  TempDir dir;
  // The stand-in's body says it ran: "window.adLibReady = true;".
  prepare_lists(dir, "/ads/lib.js$script,redirect=noop.js\n/ads/pixel.png\n",
                "[{\"name\":\"noop.js\",\"aliases\":[\"noopjs\"],"
                "\"kind\":{\"mime\":\"application/javascript\"},"
                "\"content\":\"d2luZG93LmFkTGliUmVhZHkgPSB0cnVlOw==\"}]");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/article")}});

  ASSERT_TRUE(eventually([&] { return http.saw("/report?load=") && http.saw("/report?img="); }, 40s))
      << dump(http) << browser.output();
  EXPECT_TRUE(http.saw("/report?load=ran")) << dump(http);
  EXPECT_TRUE(http.saw("/report?img=failed")) << dump(http);
  EXPECT_FALSE(http.saw("/ads/")) << dump(http);
}

TEST(ListWindows, AWindowRuleStopsThePopupAndOthersStillOpen) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/opener", html("<!doctype html><html><head><title>Opener</title></head><body><script>"
                             "window.open('/e2e-popunder?offer=1'); window.open('/fine');"
                             "</script></body></html>"));
  http.route("/fine", html(solid_page("Fine", "#ffffff")));
  http.route("/e2e-popunder", html(solid_page("Popunder", "#ff0000")));
  TempDir dir;
  prepare_lists(dir, "/e2e-popunder$popup\n");
  // The site may open windows without a click: the rule alone stops one.
  write_settings(dir, R"({"block_ads":true,"allow_popups":["127.0.0.1"]})");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/opener")}});

  ASSERT_TRUE(eventually([&] { return http.saw("/fine"); }, 40s)) << dump(http) << browser.trace_text();
  EXPECT_TRUE(browser.wait_trace_line("new window refused by a filter rule", 10s)) << browser.trace_text();
  EXPECT_FALSE(http.saw("/e2e-popunder")) << dump(http);
}

TEST(ListSkips, APageThatOnlyForwardsIsGonePast) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/dest", html(solid_page("Dest", "#ffffff")));
  http.route("/e2e-go", html(solid_page("Forwarder", "#ff0000")));
  TempDir dir;
  prepare_lists(dir, "/e2e-go?$doc,urlskip=?url\n");
  const std::string dest = http.url("/dest?from=skip");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/e2e-go?url=" + dest)}});

  ASSERT_TRUE(eventually([&] { return http.saw("/dest?from=skip"); }, 40s)) << dump(http) << browser.trace_text();
  EXPECT_FALSE(http.saw("/e2e-go")) << dump(http);
}

TEST(ListMethods, AMethodRuleBlocksThatMethodOnly) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/form", html("<!doctype html><html><head><title>Form</title></head><body><script>"
                           "const say = (w) => (r) => fetch('/report?' + w + '=' + (r.ok ? 'sent' : 'failed'));"
                           "fetch('/e2e-api', {method: 'POST', body: 'x'}).then(say('post'), () => fetch('/report?post=blocked'));"
                           "fetch('/e2e-api?g=1').then(say('get'), () => fetch('/report?get=blocked'));"
                           "</script></body></html>"));
  http.route("/e2e-api", html("ok"));
  TempDir dir;
  prepare_lists(dir, "/e2e-api$xhr,method=post\n");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/form")}});

  ASSERT_TRUE(eventually([&] { return http.saw("/report?post=") && http.saw("/report?get="); }, 40s))
      << dump(http) << browser.trace_text();
  EXPECT_TRUE(http.saw("/report?post=blocked")) << dump(http);
  EXPECT_TRUE(http.saw("/report?get=sent")) << dump(http);
}

TEST(Collapse, BlockedImagesAndFramesLeaveNoBox) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  // A red image box and a red frame box stand above the green block; with
  // both taken away, the green block moves up to the top of the page.
  http.route("/page", html("<!doctype html><html><head><title>Boxes</title></head><body style=\"margin:0\">"
                           "<img src=\"/e2e-ad.png\" width=\"600\" height=\"300\" style=\"display:block;background:#ff0000\">"
                           "<iframe src=\"/e2e-ad-frame.html\" style=\"display:block;width:600px;height:300px;border:0;"
                           "background:#ff0000\"></iframe>"
                           "<div style=\"height:600px;background:#20a040\"></div></body></html>"));
  TempDir dir;
  prepare_lists(dir, "/e2e-ad.png\n/e2e-ad-frame.html\n");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/page")}});

  const std::string shot = dir.path() + "/collapse.png";
  // The content starts below the 85 px toolbar.
  EXPECT_TRUE(wait_pixel(x, shot, 300, 85 + 150, "20A040", 40s)) << browser.trace_text();
  EXPECT_FALSE(http.saw("/e2e-ad")) << dump(http);
}

// The same inside a frame of another site: its own content script takes the
// boxes away, so the frame's green block moves up too.
TEST(Collapse, BlockedImagesAndFramesInAFrameOfAnotherSiteLeaveNoBox) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string other = "http://localhost:" + std::to_string(http.port());
  http.route("/inner", html("<!doctype html><html><body style=\"margin:0\">"
                            "<img src=\"/e2e-ad.png\" width=\"600\" height=\"300\" style=\"display:block;background:#ff0000\">"
                            "<iframe src=\"/e2e-ad-frame.html\" style=\"display:block;width:600px;height:300px;border:0;"
                            "background:#ff0000\"></iframe>"
                            "<img src=\"/e2e-missing.png\" width=\"10\" height=\"10\" id=\"m\">"
                            "<div style=\"height:600px;background:#20a040\"></div></body></html>"));
  http.route("/page", html("<!doctype html><html><head><title>Boxes</title></head><body style=\"margin:0\">"
                           "<iframe src=\"" + other + "/inner\" style=\"display:block;width:800px;height:700px;border:0\">"
                           "</iframe></body></html>"));
  TempDir dir;
  prepare_lists(dir, "/e2e-ad.png\n/e2e-ad-frame.html\n");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/page")}});

  const std::string shot = dir.path() + "/collapse-frame.png";
  EXPECT_TRUE(wait_pixel(x, shot, 300, 85 + 150, "20A040", 40s)) << browser.trace_text();
  EXPECT_FALSE(http.saw("/e2e-ad")) << dump(http);
}

TEST(EarlyHiding, HiddenFromTheFirstPaintWhileThePageStillLoads) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  http.route("/page", html("<!doctype html><html><head><title>Early</title></head><body style=\"margin:0\">"
                           "<div class=\"e2e-early\" style=\"height:300px;background:#ff0000\"></div>"
                           "<div style=\"height:600px;background:#20a040\"></div>"
                           "<script async src=\"/slow.js\"></script></body></html>"));
  // The page's load lasts about 30 s (a script's body, a byte each half
  // second): hiding that waits for the load shows the ad all that time.
  HttpResponse slow;
  slow.content_type = "text/javascript";
  slow.body = "/*" + std::string(56, ' ') + "*/";
  slow.trickle = 1;
  slow.pause = 500ms;
  http.route("/slow.js", slow);
  TempDir dir;
  prepare_lists(dir, "127.0.0.1##.e2e-early\n");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/page")}});

  const std::string shot = dir.path() + "/early.png";
  ASSERT_TRUE(wait_pixel(x, shot, 300, 85 + 150, "20A040", 20s)) << browser.trace_text();
  EXPECT_FALSE(browser.wait_trace_line("tab 1 done " + http.url("/page"), 0ms)) << "the page had finished loading";
}

TEST(EarlyHiding, FramesWithoutAnAddressOfTheirOwnTakeThePagesHiding) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  // A srcdoc frame and an about:blank frame the page writes into, each a red
  // banner over green; with the page's hiding, both show green at the top.
  http.route("/page", html("<!doctype html><html><head><title>Frames</title></head><body style=\"margin:0\">"
                           "<iframe id=\"a\" style=\"display:block;width:600px;height:300px;border:0\" srcdoc=\""
                           "<body style='margin:0'><div class='e2e-early' style='height:150px;background:#ff0000'></div>"
                           "<div style='height:300px;background:#20a040'></div></body>\"></iframe>"
                           "<iframe id=\"b\" style=\"display:block;width:600px;height:300px;border:0\"></iframe>"
                           "<script>const d = document.getElementById('b').contentDocument; d.open();"
                           "d.write(\"<body style='margin:0'><div class='e2e-early' style='height:150px;background:#ff0000'>"
                           "</div><div style='height:300px;background:#20a040'></div></body>\"); d.close();</script>"
                           "</body></html>"));
  TempDir dir;
  prepare_lists(dir, "127.0.0.1##.e2e-early\n");
  Browser browser(x, dir, {{"TOVRA_START", http.url("/page")}});

  const std::string shot = dir.path() + "/frames.png";
  EXPECT_TRUE(wait_pixel(x, shot, 300, 85 + 75, "20A040", 30s)) << "the srcdoc frame's banner shows";
  EXPECT_TRUE(wait_pixel(x, shot, 300, 85 + 300 + 75, "20A040", 10s)) << "the written frame's banner shows";
}

}  // namespace
}  // namespace tovra::e2e
