// One download's actions, clearing browsing data now, and links dropped on
// the toolbar, as the handler carries them out.
#include "app/app_fixture.h"
#include "app/dropped_link.h"

namespace tovra::testing {
namespace {

class BrowsingDataTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_urls = std::vector<std::string>{"https://web.test/page"};
  }
  void ended(const std::string& url, const std::string& path, DownloadEnd end) {
    data->add_download(url, path);
    data->finish_download(path, std::nullopt, end, 1);
  }
  std::vector<std::string> download_states() const {
    std::vector<std::string> out;
    for (const Download& d : data->downloads()) out.push_back(d.name + ":" + d.state);
    return out;
  }
};

TEST_F(BrowsingDataTest, DownloadActionsTouchOnlyTheRecordsTheyFit) {
  start();
  data->add_download("https://d.test/run", "/dl/run.bin");
  ended("https://d.test/done", "/dl/done.bin", DownloadEnd::kDone);
  ended("https://d.test/fail", "/dl/fail.bin", DownloadEnd::kFailed);
  ended("blob:https://d.test/1", "/dl/blob.bin", DownloadEnd::kCancelled);
  auto act = [&](const char* a, const char* path) {
    program(std::string(R"({"t":"dl","a":")") + a + R"(","v":")" + path + R"("})");
  };
  for (const char* path : {"/dl/run.bin", "/dl/done.bin", "/etc/passwd"}) {
    act("pause", path);
    act("resume", path);
    act("open", path);
  }
  EXPECT_EQ(hooks.paused_downloads, (std::vector<std::string>{"/dl/run.bin"}));
  EXPECT_EQ(hooks.resumed_downloads, (std::vector<std::string>{"/dl/run.bin"}));
  EXPECT_EQ(desktop.opened, (std::vector<std::string>{"/dl/done.bin"})) << "only a finished file opens";
  act("retry", "/dl/done.bin");
  act("retry", "/dl/run.bin");
  act("retry", "/dl/blob.bin");
  act("retry", "/dl/fail.bin");
  EXPECT_EQ(hooks.retried_downloads, (std::vector<std::string>{"https://d.test/fail"}))
      << "a failed web download again; a page's own blob: address cannot be";
  EXPECT_EQ(download_states(), (std::vector<std::string>{"run.bin:downloading", "done.bin:done", "blob.bin:cancelled"}))
      << "the retried record gives way to the new download";
  act("remove", "/dl/run.bin");
  act("remove", "/dl/blob.bin");
  act("nonsense", "/dl/done.bin");
  EXPECT_EQ(download_states(), (std::vector<std::string>{"run.bin:downloading", "done.bin:done"}));
}

TEST_F(BrowsingDataTest, ClearingNowTakesTheChosenKindsOverTheRange) {
  start();
  clock.set_unix(1'700'000'000 - 7200);
  data->add_visit("https://old.test/", "");
  ended("https://d.test/old", "/dl/old.bin", DownloadEnd::kDone);
  clock.set_unix(1'700'000'000);
  data->add_visit("https://new.test/", "");
  ended("https://d.test/new", "/dl/new.bin", DownloadEnd::kDone);

  program(R"({"t":"clear_data","range":"hour","what":["history","cookies"]})");
  ASSERT_EQ(data->history().size(), 1u);
  EXPECT_EQ(data->history()[0].url, "https://old.test/");
  EXPECT_EQ(data->downloads().size(), 2u) << "not chosen";
  EXPECT_EQ(hooks.cookies_cleared_since, (std::vector<std::int64_t>{1'700'000'000 - 3600}));
  EXPECT_EQ(hooks.cache_clears, 0);
  EXPECT_FALSE(st().wipe_at_exit) << "an hour's cookies need no wipe";

  program(R"({"t":"clear_data","range":"all","what":["downloads","cache","cookies"]})");
  EXPECT_TRUE(data->downloads().empty());
  EXPECT_EQ(data->history().size(), 1u);
  EXPECT_EQ(hooks.cookies_cleared_since.back(), 0);
  EXPECT_EQ(hooks.cache_clears, 1);
  EXPECT_TRUE(st().wipe_at_exit) << "the storage the engine keeps goes when it has ended";
  int wipes = 0;
  hooks.start_wipe_fn = [&] { ++wipes; return Status::ok(); };
  app->on_close_requested();
  app->on_loop_destroyed();
  EXPECT_EQ(wipes, 1);

}

TEST_F(BrowsingDataTest, OnlyTheSettingsPageAsksToClear) {
  start();
  data->add_visit("https://kept.test/", "");
  tb(R"({"t":"clear_data","range":"all","what":["history"]})");
  send(AppEvent::page_message_from(R"({"t":"clear_data","range":"all","what":["history"]})", st().tabs[0].id,
                                   "https://web.test/page"));
  EXPECT_EQ(data->history().size(), 1u);
  program(R"({"t":"clear_data","range":"year","what":["history"]})");
  program(R"({"t":"clear_data","range":"all","what":"history"})");
  EXPECT_EQ(data->history().size(), 1u) << "an unknown range or a bad list clears nothing";
}

TEST(DroppedLink, OpensWebAddressesAndNeverOurPagesOrOtherSchemes) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"https://a.test/x", "https://a.test/x"},
      {"  http://a.test/\r\n", "http://a.test/"},
      {"# a list of addresses\nhttps://first.test/\nhttps://second.test/", "https://first.test/"},
      {"example.org", "https://example.org"},
      {"two words", "https://duckduckgo.com/?q=two+words"},
      {"http://tovra.localhost/settings", nullptr},
      {"tovra://settings", nullptr},
      {"http://TOVRA.localhost/notsecure?u=http://x.test/", nullptr},
      {"javascript:alert(1)", nullptr},
      {"JavaScript:alert(1)", nullptr},
      {"data:text/html,<b>x</b>", nullptr},
      {"file:///etc/passwd", nullptr},
      {"about:blank", nullptr},
      {"", nullptr},
      {"\n\n", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = dropped_address(c.text, "duckduckgo");
    if (c.want) EXPECT_EQ(got.value_or("<refused>"), c.want) << c.text;
    else EXPECT_FALSE(got) << c.text << " -> " << got.value_or("");
  }
  EXPECT_FALSE(dropped_address("https://a.test/" + std::string(kDroppedTextMax, 'x'), ""));
}

TEST_F(BrowsingDataTest, ALinkDroppedOnTheStripOpensThereAndOnATabLoadsThere) {
  start_urls = std::vector<std::string>{"https://one.test/", "https://two.test/", "https://three.test/"};
  start();
  tb(R"({"t":"drop","v":"https://dropped.test/","at":1})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://one.test/", "https://dropped.test/", "https://two.test/",
                                              "https://three.test/"}));
  EXPECT_EQ(active(), 1u);
  ASSERT_TRUE(factory.for_tab(id_at(1)));
  EXPECT_EQ(factory.for_tab(id_at(1))->navigations, (std::vector<std::string>{"https://dropped.test/"}));
  tb(R"({"t":"drop","v":"https://onto.test/","tab":)" + std::to_string(id_at(3)) + "}");
  EXPECT_EQ(active(), 3u);
  EXPECT_EQ(factory.for_tab(id_at(3))->navigations.back(), "https://onto.test/");
  tb(R"({"t":"drop","v":"address.test"})");  // the address field
  EXPECT_EQ(factory.for_tab(id_at(3))->navigations.back(), "https://address.test");
  tb(R"({"t":"drop","v":"http://tovra.localhost/settings","at":0})");
  tb(R"({"t":"drop","v":"http://tovra.localhost/settings"})");
  EXPECT_EQ(urls().size(), 4u);
  EXPECT_EQ(factory.for_tab(id_at(3))->navigations.back(), "https://address.test");
  tb(R"({"t":"drop","v":"https://far.test/","at":99})");
  EXPECT_EQ(urls().back(), "https://far.test/");
}

}  // namespace
}  // namespace tovra::testing
