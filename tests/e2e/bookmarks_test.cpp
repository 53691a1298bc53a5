// Bookmarks with real input: Ctrl+D opens the editor (a second press never
// removes), Done keeps the new name, Remove takes it away; the library makes
// a folder and a bookmark dragged onto it goes in.
#include <gtest/gtest.h>

#include "core/files.h"
#include "data/data_store.h"
#include "e2e/harness.h"
// Last: Xlib's macros.
#include "e2e/input.h"

namespace tovra::e2e {
namespace {

using namespace std::chrono_literals;

// Where the library's bookmark rows lie in a 1280 x 800 window.
constexpr int kNewFolderX = 1118, kNewFolderY = 183;
constexpr int kRowX = 640, kFirstRowY = 237, kSecondRowY = 293;

class Bookmarks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(in.ok()) << "XTest is not available";
    http.route("/a", html(solid_page("Page A", "#2050c0")));
  }
  void settings(const std::string& theme) {
    write_settings(dir, "{\"block_ads\":false,\"theme\":\"" + theme + "\"}");
  }
  std::vector<Bookmark> saved(const Browser& b) {
    auto text = read_data_file(dir, b.data_dir(), "bookmarks.json");
    if (!text) return {};
    return parse_bookmarks(*text).value_or(std::vector<Bookmark>{});
  }
  bool popup_open(const std::string& shot) {
    // The editor's card lies over the blue page under the star.
    return eventually([&] { return x.screenshot(shot) && pixel(shot, 990, 200) != "2050C0"; }, 10s);
  }
  XServer x{1280, 800};
  Input in{x};
  HttpServer http;
  TempDir dir;
};

TEST_F(Bookmarks, CtrlDOpensTheEditorAndNoPressRemovesSilently) {
  settings("light");
  const std::string a = http.url("/a");
  Browser b(x, dir, {{"TOVRA_START", a}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + a)) << b.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "bm-painted.png"), 640, 400, "2050C0", 15s));
  in.click(400, 500);
  std::this_thread::sleep_for(300ms);

  in.press(XK_d, {XK_Control_L});
  ASSERT_TRUE(popup_open(shot_path(dir, "bookmark-editor-light.png")));
  std::this_thread::sleep_for(600ms);  // the name field takes the keyboard
  in.type("My page");
  in.press(XK_Return);
  ASSERT_TRUE(eventually([&] {
    auto l = saved(b);
    return l.size() == 1 && l[0].url == a && l[0].title == "My page";
  }, 15s)) << "Done did not keep the name";

  // A second press opens the editor again and Escape leaves the bookmark.
  in.click(400, 500);
  in.press(XK_d, {XK_Control_L});
  ASSERT_TRUE(popup_open(shot_path(dir, "bookmark-editor-again.png")));
  std::this_thread::sleep_for(600ms);
  in.press(XK_Escape);
  std::this_thread::sleep_for(800ms);
  // Only Remove takes it away.
  in.click(400, 500);
  in.press(XK_d, {XK_Control_L});
  ASSERT_TRUE(popup_open(shot_path(dir, "bookmark-editor-third.png")));
  std::this_thread::sleep_for(800ms);
  in.click(1020, 271);  // Remove
  std::this_thread::sleep_for(800ms);
  in.press(XK_q, {XK_Control_L});
  ASSERT_EQ(b.wait_exit(20s), 0) << b.output();
  EXPECT_TRUE(saved(b).empty()) << "Remove left the bookmark";
}

TEST_F(Bookmarks, TheEditorInTheDarkTheme) {
  settings("dark");
  const std::string a = http.url("/a");
  Browser b(x, dir, {{"TOVRA_START", a}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + a)) << b.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "bm-painted.png"), 640, 400, "2050C0", 15s));
  // The star, with the pointer as a person uses it.
  in.click(1161, 61);
  const std::string shot = shot_path(dir, "bookmark-editor-dark.png");
  ASSERT_TRUE(popup_open(shot));
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.screenshot(shot));
  const std::string p = pixel(shot, 990, 300);
  ASSERT_EQ(p.size(), 6u);
  EXPECT_LT(std::stoi(p.substr(0, 2), nullptr, 16), 0x60) << "the editor is drawn dark: " << p;
}

// The library: a new folder, and a bookmark dragged onto it goes inside.
TEST_F(Bookmarks, TheLibraryMakesAFolderAndTakesADrop) {
  settings("light");
  const std::string a = http.url("/a");
  Browser b(x, dir, {{"TOVRA_START", a}});
  ASSERT_TRUE(b.wait_trace_line("tab 1 done " + a)) << b.output();
  ASSERT_TRUE(wait_pixel(x, shot_path(dir, "bm-painted.png"), 640, 400, "2050C0", 15s));
  in.click(400, 500);
  in.press(XK_d, {XK_Control_L});
  ASSERT_TRUE(popup_open(shot_path(dir, "bm-lib-editor.png")));
  std::this_thread::sleep_for(600ms);
  in.press(XK_Return);
  std::this_thread::sleep_for(500ms);

  in.press(XK_l, {XK_Control_L});
  std::this_thread::sleep_for(400ms);
  in.type("tovra://library#bookmarks");
  in.press(XK_Return);
  ASSERT_TRUE(b.wait_trace_line("tab 1 done http://tovra.localhost/library#bookmarks", 15s)) << b.trace_text();
  std::this_thread::sleep_for(1200ms);
  const std::string before = shot_path(dir, "library-bookmarks-light.png");
  ASSERT_TRUE(x.screenshot(before));
  in.click(kNewFolderX, kNewFolderY);
  std::this_thread::sleep_for(500ms);
  in.type("Reading");
  in.press(XK_Return);
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : saved(b))
      if (e.is_folder() && e.title == "Reading") return true;
    return false;
  }, 15s)) << "no folder";
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(x.screenshot(shot_path(dir, "library-folder-light.png")));
  // The bookmark is the first row, the new folder the second.
  in.drag(kRowX, kFirstRowY, kRowX, kSecondRowY);
  ASSERT_TRUE(eventually([&] {
    auto l = saved(b);
    std::uint64_t folder = 0, in_it = 0;
    for (const auto& e : l) {
      if (e.is_folder()) folder = e.dir;
      else if (e.url == a) in_it = e.folder;
    }
    return folder != 0 && in_it == folder;
  }, 15s)) << "the drop did not move the bookmark";
  ASSERT_TRUE(x.screenshot(shot_path(dir, "library-after-drop-light.png")));
}

}  // namespace
}  // namespace tovra::e2e
