// The bookmarks bar with real input: a folder opens its list under it and a
// row there loads; a right click opens an item's menu; an item dragged onto
// a folder goes into it.
#include <gtest/gtest.h>

#include "core/files.h"
#include "core/vault.h"
#include "data/data_store.h"
#include "e2e/harness.h"
#include "platform/linux/key_protector_linux.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// The bar's items in a 1280 x 800 window: "Page A", then the folder.
constexpr int kBarY = 102, kFirstX = 50, kFolderX = 140;
// The first row of a popup opened under the bar.
constexpr int kRowX = 200, kRowY = 140;

TEST(BookmarksBar, FoldersMenusAndDrags) {
  XServer x{1280, 800};
  ASSERT_TRUE(x.ok());
  Input in{x};
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  HttpServer http;
  TempDir dir;
  http.route("/a", html(solid_page("Page A", "#2050c0")));
  http.route("/b", html(solid_page("Page B", "#20a040")));
  const std::string a = http.url("/a"), b_url = http.url("/b");
  const std::string data = dir.sub("data");
  ASSERT_TRUE(files::write(files::join(data, "settings.json"),
                           "{\"block_ads\":false,\"theme\":\"light\",\"bookmarks_bar\":true}")
                  .is_ok());
  {
    // The user's bookmarks, sealed as the browser keeps them.
    linux_platform::LinuxKeyProtector protector(dir.path() + "/config",
                                                linux_platform::LinuxKeyProtector::SecretService::kNever);
    Vault vault(data, protector);
    const std::vector<Bookmark> tree = {{a, "Page A", 1}, {"", "Reading", 1, 0, 7}, {b_url, "Page B", 1, 7}};
    ASSERT_TRUE(vault.write_sealed(files::join(data, "bookmarks.json"), serialize_bookmarks(tree)).is_ok());
  }
  Browser b(x, dir, {{"TOVRA_START", a}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + a)) << b.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "bar-painted.png"), 640, 400, "2050C0", 15s));
  ASSERT_TRUE(x.screenshot(shot_path(dir, "bookmarks-bar-light.png")));

  // The folder opens its list; its row loads in the tab.
  in.click(kFolderX, kBarY);
  std::this_thread::sleep_for(1200ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "bookmarks-bar-folder-light.png")));
  in.click(kRowX, kRowY);
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + b_url, 15s)) << b.trace_text();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "bar-painted.png"), 640, 400, "20A040", 15s));

  // A right click opens the item's menu; its first row opens a new tab.
  in.click(kFirstX, kBarY, 3);
  std::this_thread::sleep_for(1200ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "bookmarks-bar-menu-light.png")));
  in.click(kRowX, kRowY);
  ASSERT_TRUE(b.wait_trace_line("tab 2 done " + a, 15s)) << b.trace_text();

  // Page A dragged onto the folder goes into it.
  std::this_thread::sleep_for(800ms);
  in.drag(kFirstX, kBarY, kFolderX, kBarY);
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "bookmarks-bar-after-drop-light.png")));
  EXPECT_TRUE(eventually([&] {
    auto text = read_data_file(dir, b.data_dir(), "bookmarks.json");
    auto list = text ? parse_bookmarks(*text) : std::nullopt;
    if (!list) return false;
    for (const auto& e : *list)
      if (e.url == a) return e.folder == 7;
    return false;
  }, 15s)) << "the drop did not move Page A into the folder";
}

TEST(BookmarksBar, TheFolderListInTheDarkTheme) {
  XServer x{1280, 800};
  ASSERT_TRUE(x.ok());
  Input in{x};
  ASSERT_TRUE(in.ok()) << "XTest is not available";
  HttpServer http;
  TempDir dir;
  http.route("/a", html(solid_page("Page A", "#2050c0")));
  const std::string a = http.url("/a");
  const std::string data = dir.sub("data");
  ASSERT_TRUE(files::write(files::join(data, "settings.json"),
                           "{\"block_ads\":false,\"theme\":\"dark\",\"bookmarks_bar\":true}")
                  .is_ok());
  {
    linux_platform::LinuxKeyProtector protector(dir.path() + "/config",
                                                linux_platform::LinuxKeyProtector::SecretService::kNever);
    Vault vault(data, protector);
    const std::vector<Bookmark> tree = {{a, "Page A", 1}, {"", "Reading", 1, 0, 7}, {a + "?2", "Page A two", 1, 7}};
    ASSERT_TRUE(vault.write_sealed(files::join(data, "bookmarks.json"), serialize_bookmarks(tree)).is_ok());
  }
  Browser b(x, dir, {{"TOVRA_START", a}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + a)) << b.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "bar-painted.png"), 640, 400, "2050C0", 15s));
  in.click(kFolderX, kBarY);
  std::this_thread::sleep_for(1200ms);
  const std::string shot = shot_path(dir, "bookmarks-bar-folder-dark.png");
  ASSERT_TRUE(x.screenshot(shot));
  const std::string p = pixel(shot, 330, 130);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_LT(std::stoi(p.substr(0, 2), nullptr, 16), 0x60) << "the list is drawn dark: " << p;
}

}  // namespace
}  // namespace tovra::e2e
