// Requests judged in their own frame's context, in the real window: a page
// on one loopback name holds frames from two others (one of them holding a
// frame of a third), and a small list has rules written for them.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// The same ad image everywhere; a promotion blocked only inside frames of
// promo.example; the one frame of ok.example let through whole (its
// address names the server's port).
std::string frame_list(const std::string& port) {
  return "! Title: e2e frames\n/e2e-frame-ad.png\n/e2e-promo.png$domain=promo.example\n"
         "@@||ok.example:" + port + "/e2e-ok-frame.html^$document\n" +
         std::string(1100, '!') + "\n";
}

// A document with both images that tells the server once both have settled
// (loaded or refused), so the test waits for that instead of for time.
std::string doc(const std::string& name, const std::string& frames = "") {
  return "<!doctype html><html><body><script>let n = 0;"
         "function settled() { if (++n == 2) fetch('/settled?doc=" + name + "'); }</script>"
         "<img src=\"/e2e-frame-ad.png?" + name + "\" onload=\"settled()\" onerror=\"settled()\">"
         "<img src=\"/e2e-promo.png?" + name + "\" onload=\"settled()\" onerror=\"settled()\">" +
         frames + "</body></html>";
}

TEST(FrameContext, EachFramesRequestsAreJudgedByThatFramesRules) {
  XServer x;
  ASSERT_TRUE(x.ok());
  HttpServer http;
  const std::string port = std::to_string(http.port());
  http.route("/e2e-top", html(doc("top", "<iframe src=\"http://ok.example:" + port + "/e2e-ok-frame.html\"></iframe>"
                                         "<iframe src=\"http://promo.example:" + port +
                                         "/e2e-plain-frame.html\"></iframe>")));
  http.route("/e2e-ok-frame.html",
             html(doc("ok-frame", "<iframe src=\"http://inner.example:" + port + "/e2e-inner-frame.html\"></iframe>")));
  http.route("/e2e-inner-frame.html", html(doc("inner-frame")));
  http.route("/e2e-plain-frame.html", html(doc("promo-frame")));
  HttpResponse gif;
  gif.content_type = "image/gif";
  gif.body = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                         "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                         43);
  http.route("/e2e-frame-ad.png", gif);
  http.route("/e2e-promo.png", gif);
  TempDir dir;
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true,\"https_upgrade\":false}").is_ok());
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"), frame_list(port)).is_ok());
  Browser browser(x, dir,
                  {{"TOVRA_START", "http://top.example:" + port + "/e2e-top"},
                   {"QTWEBENGINE_CHROMIUM_FLAGS", "--host-resolver-rules=\"MAP *.example 127.0.0.1\""}});

  ASSERT_TRUE(eventually(
      [&] {
        return http.saw("/settled?doc=top") && http.saw("/settled?doc=ok-frame") &&
               http.saw("/settled?doc=promo-frame") && http.saw("/settled?doc=inner-frame");
      },
      40s))
      << dump(http) << browser.output();
  // The frame's $document exception lets its image through, and that of a
  // frame inside it; the page's own stays blocked.
  EXPECT_TRUE(http.saw("/e2e-frame-ad.png?ok-frame")) << dump(http);
  EXPECT_TRUE(http.saw("/e2e-frame-ad.png?inner-frame")) << dump(http);
  EXPECT_FALSE(http.saw("/e2e-frame-ad.png?top")) << dump(http);
  EXPECT_FALSE(http.saw("/e2e-frame-ad.png?promo-frame")) << dump(http);
  // The rule for promo.example applies inside its frame only.
  EXPECT_FALSE(http.saw("/e2e-promo.png?promo-frame")) << dump(http);
  EXPECT_TRUE(http.saw("/e2e-promo.png?top")) << dump(http);
  EXPECT_TRUE(http.saw("/e2e-promo.png?ok-frame")) << dump(http);
}

}  // namespace
}  // namespace tovra::e2e
