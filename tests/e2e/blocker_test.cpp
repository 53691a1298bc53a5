// Content blocking in the real window: a loopback page with an ad script, an
// ad image, a hidden banner and a tracking link, filtered by a small list in
// the data directory's lists folder.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Rules for the loopback site; the list is padded past the size a download
// must have so it looks like any stored list.
// The :has() rule is one this engine's CSS parser does not know: it must
// cost only itself, never the banner's rule beside it.
// The $document rule blocks whole pages, so only a main-frame request meets it.
std::string test_list() {
  return "! Title: e2e\n/e2e-ad-script.js\n/e2e-ad-image.png\n127.0.0.1##.e2e-banner\n"
         "127.0.0.1##div:has(> .e2e-nothing)\n/e2e-blocked-doc$document\n" +
         std::string(1100, '!') + "\n";
}

std::string ad_page(const HttpServer& http) {
  return "<!doctype html><html><head><title>Ads</title>"
         "<script src=\"/e2e-ad-script.js\"></script></head><body>"
         "<img src=\"/e2e-ad-image.png\"><div class=\"e2e-banner\">AD</div>"
         "<a id=\"track\" href=\"" + http.url("/landing?utm_source=news&id=7&FBCLID=x") +
         "\">go</a></body></html>";
}

void prepare(const TempDir& dir, const std::string& settings_json) {
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  EXPECT_TRUE(files::write(files::join(data, "settings.json"), settings_json).is_ok());
  EXPECT_TRUE(files::write(files::join(data, "lists/easylist.txt"), test_list()).is_ok());
}

void serve_site(HttpServer& http) {
  http.route("/page", html(ad_page(http)));
  HttpResponse js;
  js.content_type = "text/javascript";
  js.body = "window.adRan = 1;";
  http.route("/e2e-ad-script.js", js);
  HttpResponse img;
  img.content_type = "image/png";
  img.body = "not really a png";
  http.route("/e2e-ad-image.png", img);
  http.route("/landing?id=7", html(solid_page("Landing", "#ffffff")));
}

const HttpRequest* find_request(const std::vector<HttpRequest>& all, const std::string& path) {
  for (const HttpRequest& r : all) {
    if (r.path == path) return &r;
  }
  return nullptr;
}

TEST(Blocker, AdsAreBlockedCountedAndHiddenAndLinksLoseTrackingParameters) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  serve_site(http);
  TempDir dir;
  prepare(dir, "{\"block_ads\":true,\"https_upgrade\":true,\"strip_params\":true,\"send_gpc\":true}");
  Browser browser(
      x, dir,
      {{"TOVRA_START", http.url("/page")},
       {"TOVRA_TEST_JS",
        "[\"page:fetch('/report?hidden=' + getComputedStyle(document.querySelector('.e2e-banner')).display"
        " + '&ran=' + (window.adRan || 0))\","
        "\"page:document.getElementById('track').click()\"]"},
       {"TOVRA_TEST_JS_DELAY", "8"}});

  ASSERT_TRUE(eventually([&] { return http.saw("/landing"); }, 40s)) << dump(http) << browser.output();
  const auto all = http.requests();
  const HttpRequest* page = find_request(all, "/page");
  ASSERT_NE(page, nullptr) << dump(http);
  auto gpc = page->headers.find("sec-gpc");
  ASSERT_NE(gpc, page->headers.end());
  EXPECT_EQ(gpc->second, "1");
  EXPECT_FALSE(http.saw("/e2e-ad-script.js")) << dump(http);
  EXPECT_FALSE(http.saw("/e2e-ad-image.png")) << dump(http);
  EXPECT_TRUE(http.saw("/report?hidden=none&ran=0")) << dump(http);
  EXPECT_TRUE(http.saw("/landing?id=7")) << dump(http);
  EXPECT_FALSE(http.saw("/landing?utm_source")) << dump(http);

  // Both blocked requests reach the saved total.
  EXPECT_TRUE(eventually(
      [&] {
        auto stats = read_data_file(dir, browser.data_dir(), "stats.json");
        return stats && stats->find("\"blocked\":2") != std::string::npos;
      },
      20s));
}

TEST(Blocker, ShieldsOffForTheSiteLetsEverythingThroughAfterTheReload) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  serve_site(http);
  TempDir dir;
  prepare(dir, "{\"block_ads\":true}");
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/page")},
                   {"TOVRA_TEST_MSGS", "[{\"t\":\"site\",\"host\":\"127.0.0.1\",\"k\":\"shield\",\"v\":true}]"},
                   {"TOVRA_TEST_MSGS_DELAY", "8"},
                   {"TOVRA_TEST_JS",
                    "[\"page:fetch('/report?hidden=' + getComputedStyle(document.querySelector('.e2e-banner')).display"
                    " + '&ran=' + (window.adRan || 0))\"]"},
                   {"TOVRA_TEST_JS_DELAY", "14"}});
  ASSERT_TRUE(eventually([&] { return http.saw("/report"); }, 40s)) << dump(http) << browser.output();
  EXPECT_TRUE(http.saw("/e2e-ad-script.js")) << dump(http);
  EXPECT_TRUE(http.saw("/e2e-ad-image.png")) << dump(http);
  EXPECT_TRUE(http.saw("/report?hidden=block&ran=1")) << dump(http);
}

// A typed address is judged as its own page, not as the one the tab leaves:
// the loopback server answers as two sites, 127.0.0.1 with shields off and
// localhost with them on, and the tab moves between them. Between two moves
// the browser is idle for a while (an unknown message), so each page has
// committed before the next is asked for.
TEST(Blocker, EachPageIsJudgedAsItselfWhenTheTabMovesBetweenSites) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  serve_site(http);
  const std::string shielded = "http://localhost:" + std::to_string(http.port());
  for (const char* path : {"/e2e-blocked-doc?from-open", "/e2e-blocked-doc?from-shielded", "/plain", "/done"})
    http.route(path, html(solid_page(path, "#ffffff")));
  TempDir dir;
  prepare(dir, "{\"block_ads\":true,\"https_upgrade\":false,\"shields_off\":[\"127.0.0.1\"]}");
  auto go = [](const std::string& url) { return "{\"t\":\"go\",\"v\":\"" + url + "\"},{\"t\":\"idle\"}"; };
  Browser browser(x, dir,
                  {{"TOVRA_START", http.url("/page")},
                   {"TOVRA_TEST_MSGS", "[" + go(shielded + "/e2e-blocked-doc?from-open") + "," +
                                           go(shielded + "/plain") + "," +
                                           go(http.url("/e2e-blocked-doc?from-shielded")) + "," +
                                           go(shielded + "/done") + "]"},
                   {"TOVRA_TEST_MSGS_DELAY", "8"}});
  ASSERT_TRUE(eventually([&] { return http.saw("/done"); }, 40s)) << dump(http) << browser.output();
  // The shields-off site's own subresources went through.
  EXPECT_TRUE(http.saw("/e2e-ad-script.js")) << dump(http);
  // Leaving the shields-off site for a shielded one: the new page's own
  // site decides, and its rule blocks it.
  EXPECT_FALSE(http.saw("/e2e-blocked-doc?from-open")) << dump(http);
  EXPECT_TRUE(http.saw("/plain")) << dump(http);
  // Leaving a shielded site for the shields-off one: nothing is blocked there.
  EXPECT_TRUE(http.saw("/e2e-blocked-doc?from-shielded")) << dump(http);
}

}  // namespace
}  // namespace tovra::e2e
