// Ctrl+D and the star open the bookmark editor on a bookmark that already
// exists, so no press removes one; the editor and the library change the tree.
#include "app/app_fixture.h"

namespace tovra::testing {
namespace {

class BookmarkEditorTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_urls = std::vector<std::string>{"https://page.test/a"};
  }
  void loaded() {
    send(AppEvent::navigation(id_at(0), "https://page.test/a", true));
    send(AppEvent::title_changed(id_at(0), "Page A"));
    send(AppEvent::navigation(id_at(0), "https://page.test/a", false));
  }
  std::string popup_url() const { return popup() ? popup()->navigations.at(0) : ""; }
};

TEST_F(BookmarkEditorTest, EveryPressBookmarksAndOpensTheEditorNeverRemoves) {
  start();
  loaded();
  key("d");
  ASSERT_TRUE(data->is_bookmarked("https://page.test/a"));
  EXPECT_EQ(st().popup.kind, "bmedit");
  EXPECT_EQ(popup_url(), "http://tovra.localhost/panel?k=bmedit&u=https%3A%2F%2Fpage.test%2Fa&n=Page+A&f=0&new=1");
  key("c");
  clock.advance_ms(1000);
  key("d");
  EXPECT_TRUE(data->is_bookmarked("https://page.test/a")) << "a second press keeps it";
  EXPECT_NE(popup_url().find("&new=0"), std::string::npos);
  key("c");
  clock.advance_ms(1000);
  tb(R"({"t":"panel","k":"menu"})");
  ASSERT_EQ(st().popup.kind, "menu");
  popup_says(R"({"t":"menu","v":"bookmark"})");
  EXPECT_TRUE(data->is_bookmarked("https://page.test/a")) << "nor does the menu's row";
  EXPECT_EQ(st().popup.kind, "bmedit");

  const std::uint64_t f = data->add_bookmark_folder("Reading", 0);
  key("d");
  popup_says(R"({"t":"bm_edit","u":"https://page.test/a","name":"Renamed","folder":)" + std::to_string(f) + "}");
  EXPECT_EQ(data->bookmark_of("https://page.test/a")->title, "Renamed");
  EXPECT_EQ(data->bookmark_of("https://page.test/a")->folder, f);
  popup_says(R"({"t":"bm_edit","u":"https://page.test/a","remove":true})");
  EXPECT_FALSE(data->is_bookmarked("https://page.test/a")) << "Remove is the one way out";
}

TEST_F(BookmarkEditorTest, PrivateAndOurOwnPagesGetNoEditor) {
  start();
  program(R"({"t":"private","v":"https://secret.test/"})");
  key("d");
  EXPECT_TRUE(data->bookmarks().empty());
  EXPECT_NE(st().popup.kind, "bmedit");
  key("c");
  program(R"({"t":"go","v":"tovra://settings"})");
  key("d");
  EXPECT_TRUE(data->bookmarks().empty());
}

TEST_F(BookmarkEditorTest, LibraryFoldersMessages) {
  data->add_bookmark("https://a.test/", "A");
  data->add_bookmark("https://b.test/", "B");
  start();
  program(R"({"t":"bm_folder","op":"add","name":"Work","parent":0})");
  program(R"({"t":"bm_folder","op":"add","name":"","parent":0})");
  auto list = data->bookmarks();
  ASSERT_EQ(list.size(), 3u) << "a folder needs a name";
  const std::uint64_t f = list[2].dir;
  ASSERT_NE(f, 0u);
  program(R"({"t":"bm_folder","op":"rename","id":)" + std::to_string(f) + R"(,"name":"Job"})");
  program(R"({"t":"bm_move","dir":)" + std::to_string(f) + R"(,"parent":0,"bu":"https://a.test/"})");
  program(R"({"t":"bm_move","u":"https://b.test/","parent":)" + std::to_string(f) + "}");
  list = data->bookmarks();
  EXPECT_EQ(list[0].title, "Job");
  EXPECT_EQ(list[1].url, "https://a.test/");
  EXPECT_EQ(list[2].folder, f);
  EXPECT_EQ(snapshot()["bms"].size(), 0u) << "the bar is off";
  program(R"({"t":"bm_folder","op":"del","id":)" + std::to_string(f) + "}");
  EXPECT_EQ(data->bookmarks().size(), 1u) << "a folder goes with what it holds";
}

}  // namespace
}  // namespace tovra::testing
