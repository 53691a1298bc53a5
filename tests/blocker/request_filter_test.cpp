#include "blocker/request_filter.h"

#include <gtest/gtest.h>

#include "settings/settings.h"

namespace tovra::blocker {
namespace {

std::unique_ptr<Engine> engine_of(std::string_view list) {
  ListInput in{list, 0};
  return Engine::build(std::span<const ListInput>(&in, 1));
}

class RequestFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slot.install(engine_of("||ads.net^\n/tracker.js\n@@||ads.net/allowed^\n*$script,domain=strict.org"));
  }
  bool blocked(std::string_view uri, std::string_view source, int ctx) {
    return should_block(settings, slot, uri, source, ctx);
  }
  PublishedSettings settings;
  EngineSlot slot;
};

TEST_F(RequestFilterTest, DecisionOrder) {
  EXPECT_TRUE(blocked("https://ads.net/x.png", "https://news.com/", kContextImage));
  EXPECT_FALSE(blocked("https://ads.net/allowed/x", "https://news.com/", kContextImage));
  // Our own origin is never blocked.
  EXPECT_FALSE(blocked("http://tovra.localhost/state?ads.net/tracker.js", "", kContextScript));
  // An empty source: the request's own site judges (and is first party).
  EXPECT_TRUE(blocked("https://cdn.com/tracker.js", "", kContextScript));

  settings.replace_list(SiteList::kShieldsOff, {"news.com"});
  for (const char* page : {"https://news.com/", "https://www.news.com/a", "https://m.news.com/"}) {
    EXPECT_FALSE(blocked("https://ads.net/x.png", page, kContextImage)) << page;
  }
  // A name that only ends in the same letters is still filtered.
  EXPECT_TRUE(blocked("https://ads.net/x.png", "https://fakenews.com/", kContextImage));

  settings.replace_list(SiteList::kScriptsOff, {"quiet.org", "news.com"});
  EXPECT_TRUE(blocked("https://cdn.com/lib.js", "https://quiet.org/", kContextScript));
  EXPECT_FALSE(blocked("https://cdn.com/pic.png", "https://quiet.org/", kContextImage));
  // Shields off is tested first.
  EXPECT_FALSE(blocked("https://cdn.com/lib.js", "https://news.com/", kContextScript));

  // Without an engine only the script switch remains; with blocking off nothing.
  slot.install(nullptr);
  EXPECT_TRUE(blocked("https://cdn.com/lib.js", "https://quiet.org/", kContextScript));
  EXPECT_FALSE(blocked("https://ads.net/x.png", "https://other.com/", kContextImage));
  settings.block_ads = false;
  EXPECT_FALSE(blocked("https://cdn.com/lib.js", "https://quiet.org/", kContextScript));
}

TEST_F(RequestFilterTest, VerdictAndPrivacyHeader) {
  struct Case {
    const char* uri;
    int ctx;
    bool block, gpc;
  } cases[] = {
      {"https://ads.net/a", kContextImage, true, false},
      {"https://ok.com/a", kContextImage, false, true},
      {"http://ok.com/a", kContextFetch, false, true},
      {"wss://ok.com/socket", kContextWebsocket, false, false},
      {"http://tovra.localhost/state", kContextXhr, false, false},
      {"data:image/png;base64,AAAA", kContextImage, false, false},
      {"blob:https://ok.com/1234", kContextMedia, false, false},
  };
  for (const Case& c : cases) {
    RequestVerdict v = request_filter(settings, slot, c.uri, "https://page.com/", c.ctx);
    EXPECT_EQ(v.block, c.block) << c.uri;
    EXPECT_EQ(v.add_gpc, c.gpc) << c.uri;
  }
  settings.send_gpc = false;
  EXPECT_FALSE(request_filter(settings, slot, "https://ok.com/a", "", kContextImage).add_gpc);
}

TEST(ResourceType, ContextsMapToEngineTypes) {
  EXPECT_EQ(resource_type(kContextDocument), RequestType::kDocument);
  EXPECT_EQ(resource_type(kContextSubFrame), RequestType::kSubdocument);
  EXPECT_EQ(resource_type(kContextFetch), RequestType::kXmlHttpRequest);
  EXPECT_EQ(resource_type(kContextXhr), RequestType::kXmlHttpRequest);
  EXPECT_EQ(resource_type(kContextTextTrack), RequestType::kOther);
  EXPECT_EQ(resource_type(kContextPing), RequestType::kPing);
  EXPECT_EQ(resource_type(0), RequestType::kOther);
  EXPECT_EQ(resource_type(15), RequestType::kOther);
}

TEST(SiteList, EntryCoversItselfAndSubdomainsOnly) {
  std::vector<std::string> list = {"example.com"};
  EXPECT_TRUE(in_site_list(list, "example.com"));
  EXPECT_TRUE(in_site_list(list, "a.b.example.com"));
  EXPECT_FALSE(in_site_list(list, "badexample.com"));
  EXPECT_FALSE(in_site_list(list, "example.com.evil"));
  EXPECT_FALSE(in_site_list(list, ""));
}

}  // namespace
}  // namespace tovra::blocker
