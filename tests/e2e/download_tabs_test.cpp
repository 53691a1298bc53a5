// Links to files opened in a tab of their own, in the real window: the
// download goes ahead, and the tab that only downloaded goes away with
// nothing of it kept.
#include <gtest/gtest.h>

#include "core/files.h"
#include "e2e/harness.h"

// Last: Xlib defines macros (Status, None, Bool) that would rename ours.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

HttpResponse attachment(const std::string& name) {
  return {200, "application/octet-stream", "TOVRA-TAB-DOWNLOAD-" + name,
          {{"Content-Disposition", "attachment; filename=\"" + name + "\""}}};
}

class DownloadTabs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
  }
  // The file is whole in the download folder.
  bool downloaded(const std::string& name) {
    return eventually([&] { return files::read(downloads + "/" + name) == "TOVRA-TAB-DOWNLOAD-" + name; }, 20s);
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
  std::string downloads = dir.sub("home/Downloads");
};

TEST_F(DownloadTabs, ATabOpenedOnlyToDownloadClosesAndLeavesNoTrace) {
  // Three bands, each a link to a file: one for the middle button, one for
  // Ctrl and one that opens in a new window of its own.
  http.route("/a", html("<!doctype html><html><head><title>Links</title><style>html,body{margin:0;height:100%}"
                        "a{display:block;height:33.3%}#m{background:#2050c0}#c{background:#20a040}"
                        "#b{background:#c02080}</style></head><body><a id=m href=\"/m.bin\"></a>"
                        "<a id=c href=\"/c.bin\"></a><a id=b href=\"/b.bin\" target=_blank></a></body></html>"));
  http.route("/o", html(solid_page("Other", "#c0a020")));
  for (const char* name : {"m.bin", "c.bin", "b.bin"}) http.route(std::string("/") + name, attachment(name));
  const std::string a = http.url("/a"), o = http.url("/o");
  // The links' tab is not the last one: the tab that closes must give the
  // window back to it, not to its neighbour.
  Browser browser(x, dir, {{"TOVRA_START", a + "," + o}});
  ASSERT_TRUE(browser.wait_trace_line("tab 2 done " + o)) << browser.output();
  const std::string shot = shot_path(dir, "download-tabs.png");
  ASSERT_TRUE(wait_pixel(x, shot, 300, 400, "C0A020", 30s)) << "the other page never painted";
  in.move(300, 400);
  in.press(XK_1, {XK_Control_L});
  ASSERT_TRUE(wait_pixel(x, shot, 300, 200, "2050C0", 15s)) << "the links' page never came back";
  std::this_thread::sleep_for(500ms);
  const std::string before = shot_path(dir, "download-tabs-0-before.png");
  ASSERT_TRUE(x.screenshot(before));

  // Each download opens the download list over the page's top right corner;
  // Escape puts it away, and the links' page must be what is left in front.
  auto list_came_and_went = [&] {
    const bool came = eventually([&] { return x.screenshot(shot) && pixel(shot, 1100, 150) != "2050C0"; }, 15s);
    in.press(XK_Escape);
    return came && wait_pixel(x, shot, 1100, 150, "2050C0", 15s);
  };
  in.click(300, 200, 2);
  ASSERT_TRUE(downloaded("m.bin")) << dump(http) << browser.trace_text();
  EXPECT_TRUE(list_came_and_went()) << shot;
  in.click(300, 440, 1, {XK_Control_L});
  ASSERT_TRUE(downloaded("c.bin")) << dump(http) << browser.trace_text();
  EXPECT_TRUE(list_came_and_went()) << shot;
  in.click(300, 680);
  ASSERT_TRUE(downloaded("b.bin")) << dump(http) << browser.trace_text();
  EXPECT_TRUE(list_came_and_went()) << shot;
  // The links' page is in front again, with the tab strip as it was.
  const std::string after = shot_path(dir, "download-tabs-1-after.png");
  EXPECT_TRUE(eventually([&] {
    return x.screenshot(after) && pixel(after, 300, 200) == "2050C0" &&
           region_signature(after, 0, 0, 700, 40) == region_signature(before, 0, 0, 700, 40);
  }, 15s)) << "compare " << before << " and " << after << "\n" << browser.trace_text();

  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(browser.wait_exit(20s), 0) << browser.output();
  auto session = session_of(dir, browser);
  ASSERT_TRUE(session);
  EXPECT_EQ(tab_urls(*session), (std::vector<std::string>{a, o}));
  auto history = history_of(dir, browser);
  ASSERT_TRUE(history);
  EXPECT_TRUE(visited(*history, a, "Links"));
  for (const char* name : {"/m.bin", "/c.bin", "/b.bin"}) EXPECT_FALSE(visited(*history, http.url(name))) << name;
  auto records = read_data_file(dir, browser.data_dir(), "downloads.json");
  ASSERT_TRUE(records);
  for (const char* name : {"/m.bin", "/c.bin", "/b.bin"})
    EXPECT_NE(records->find(http.url(name)), std::string::npos) << *records;
}

}  // namespace
}  // namespace tovra::e2e
