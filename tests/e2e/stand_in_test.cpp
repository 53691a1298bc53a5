// A blocked script answered by a stand-in in the real window: the page's
// code that waits for it keeps working, and the server never sees the request.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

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
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true}").is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"),
                           "! Title: e2e\n/ads/lib.js$script,redirect=noop.js\n/ads/pixel.png\n" +
                               std::string(1100, '!') + "\n")
                  .is_ok());
  // The stand-in's body says it ran: "window.adLibReady = true;".
  ASSERT_TRUE(files::write(files::join(data, "lists/resources.json"),
                           "[{\"name\":\"noop.js\",\"aliases\":[\"noopjs\"],"
                           "\"kind\":{\"mime\":\"application/javascript\"},"
                           "\"content\":\"d2luZG93LmFkTGliUmVhZHkgPSB0cnVlOw==\"}]")
                  .is_ok());
  Browser browser(x, dir, {{"TOVRA_START", http.url("/article")}});

  ASSERT_TRUE(eventually([&] { return http.saw("/report?load=") && http.saw("/report?img="); }, 40s))
      << dump(http) << browser.output();
  EXPECT_TRUE(http.saw("/report?load=ran")) << dump(http);
  EXPECT_TRUE(http.saw("/report?img=failed")) << dump(http);
  EXPECT_FALSE(http.saw("/ads/")) << dump(http);
}

}  // namespace
}  // namespace tovra::e2e
