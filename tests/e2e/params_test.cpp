// A list's $removeparam rules in the real window: the page's own address
// and an image it loads reach the server without the parameter, once.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/files.h"
#include "e2e/harness.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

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
  const std::string data = dir.sub("data");
  files::make_dirs(files::join(data, "lists"));
  ASSERT_TRUE(files::write(files::join(data, "settings.json"), "{\"block_ads\":true}").is_ok());
  // Padded past the size a downloaded list must have.
  ASSERT_TRUE(files::write(files::join(data, "lists/easylist.txt"),
                           "! Title: e2e\n$removeparam=e2e_track\n" + std::string(1100, '!') + "\n")
                  .is_ok());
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

}  // namespace
}  // namespace tovra::e2e
