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
  bool blocked(std::string_view uri, std::string_view source, ResourceType type) {
    return should_block(settings, slot, uri, source, type);
  }
  PublishedSettings settings;
  EngineSlot slot;
};

TEST_F(RequestFilterTest, DecisionOrder) {
  EXPECT_TRUE(blocked("https://ads.net/x.png", "https://news.com/", ResourceType::kImage));
  EXPECT_FALSE(blocked("https://ads.net/allowed/x", "https://news.com/", ResourceType::kImage));
  // Our own origin is never blocked.
  EXPECT_FALSE(blocked("http://tovra.localhost/state?ads.net/tracker.js", "", ResourceType::kScript));
  // An empty source: the request's own site judges (and is first party).
  EXPECT_TRUE(blocked("https://cdn.com/tracker.js", "", ResourceType::kScript));

  settings.replace_list(SiteList::kShieldsOff, {"news.com"});
  for (const char* page : {"https://news.com/", "https://www.news.com/a", "https://m.news.com/"}) {
    EXPECT_FALSE(blocked("https://ads.net/x.png", page, ResourceType::kImage)) << page;
  }
  // A name that only ends in the same letters is still filtered.
  EXPECT_TRUE(blocked("https://ads.net/x.png", "https://fakenews.com/", ResourceType::kImage));

  settings.replace_list(SiteList::kScriptsOff, {"quiet.org", "news.com"});
  EXPECT_TRUE(blocked("https://cdn.com/lib.js", "https://quiet.org/", ResourceType::kScript));
  EXPECT_FALSE(blocked("https://cdn.com/pic.png", "https://quiet.org/", ResourceType::kImage));
  // Shields off is tested first.
  EXPECT_FALSE(blocked("https://cdn.com/lib.js", "https://news.com/", ResourceType::kScript));

  // Without an engine only the script switch remains; with blocking off nothing.
  slot.install(nullptr);
  EXPECT_TRUE(blocked("https://cdn.com/lib.js", "https://quiet.org/", ResourceType::kScript));
  EXPECT_FALSE(blocked("https://ads.net/x.png", "https://other.com/", ResourceType::kImage));
  settings.block_ads = false;
  EXPECT_FALSE(blocked("https://cdn.com/lib.js", "https://quiet.org/", ResourceType::kScript));
}

TEST_F(RequestFilterTest, VerdictAndPrivacyHeader) {
  struct Case {
    const char* uri;
    ResourceType type;
    bool block, gpc;
  } cases[] = {
      {"https://ads.net/a", ResourceType::kImage, true, false},
      {"https://ok.com/a", ResourceType::kImage, false, true},
      {"http://ok.com/a", ResourceType::kXhr, false, true},
      {"wss://ok.com/socket", ResourceType::kWebsocket, false, false},
      {"http://tovra.localhost/state", ResourceType::kXhr, false, false},
      {"data:image/png;base64,AAAA", ResourceType::kImage, false, false},
      {"blob:https://ok.com/1234", ResourceType::kMedia, false, false},
  };
  for (const Case& c : cases) {
    RequestVerdict v = request_filter(settings, slot, c.uri, "https://page.com/", c.type);
    EXPECT_EQ(v.block, c.block) << c.uri;
    EXPECT_EQ(v.add_gpc, c.gpc) << c.uri;
  }
  settings.send_gpc = false;
  EXPECT_FALSE(request_filter(settings, slot, "https://ok.com/a", "", ResourceType::kImage).add_gpc);
}

TEST_F(RequestFilterTest, ListParametersGoUnderTheSameShieldsAsBlocking) {
  slot.install(engine_of("$removeparam=gclid\n||ads.net^"));
  auto redirect = [&](std::string_view uri, std::string_view page) {
    return request_filter(settings, slot, uri, page, ResourceType::kImage).redirect;
  };
  EXPECT_EQ(redirect("https://ok.com/a?gclid=1&q=2", "https://news.com/"), "https://ok.com/a?q=2");
  EXPECT_EQ(redirect("https://ok.com/a?q=2", "https://news.com/"), "");
  // A blocked request is not sent anywhere else; our own pages keep their queries.
  EXPECT_EQ(redirect("https://ads.net/a?gclid=1", "https://news.com/"), "");
  EXPECT_EQ(redirect("http://tovra.localhost/state?gclid=1", ""), "");
  settings.replace_list(SiteList::kShieldsOff, {"news.com"});
  EXPECT_EQ(redirect("https://ok.com/a?gclid=1", "https://news.com/"), "");
  EXPECT_EQ(redirect("https://ok.com/a?gclid=1", "https://other.com/"), "https://ok.com/a");
  settings.block_ads = false;
  EXPECT_EQ(redirect("https://ok.com/a?gclid=1", "https://other.com/"), "");
}

// The page's site holds the switches, the frame's address the rules.
TEST_F(RequestFilterTest, ShieldsAreThePagesAndRulesTheFrames) {
  slot.install(engine_of("/promo.png$domain=frame.com\n||ads.net^\n@@||frame.com/ok.html^$document"));
  settings.replace_list(SiteList::kShieldsOff, {"open.com"});
  settings.replace_list(SiteList::kScriptsOff, {"quiet.org"});
  struct Case {
    const char* uri;
    const char* page;
    const char* frame;
    std::uint8_t enclosing;
    ResourceType type;
    bool block;
  } cases[] = {
      {"https://cdn.com/promo.png", "https://news.com/", "https://frame.com/f.html", 0, ResourceType::kImage, true},
      {"https://cdn.com/promo.png", "https://news.com/", "", 0, ResourceType::kImage, false},
      {"https://ads.net/a.png", "https://news.com/", "https://frame.com/ok.html", 0, ResourceType::kImage, false},
      {"https://ads.net/a.png", "https://news.com/", "https://x.com/in.html", kExceptDocument, ResourceType::kImage,
       false},
      // A frame of a site with shields off is still shielded in another's page, and the reverse.
      {"https://ads.net/a.png", "https://news.com/", "https://open.com/f.html", 0, ResourceType::kImage, true},
      {"https://ads.net/a.png", "https://open.com/", "https://news.com/f.html", 0, ResourceType::kImage, false},
      {"https://cdn.com/lib.js", "https://quiet.org/", "https://news.com/f.html", 0, ResourceType::kScript, true},
      {"https://cdn.com/lib.js", "https://news.com/", "https://quiet.org/f.html", 0, ResourceType::kScript, false},
  };
  for (const Case& c : cases) {
    const RequestVerdict v = request_filter(settings, slot, c.uri, RequestFrom{c.page, c.frame, c.enclosing}, c.type);
    EXPECT_EQ(v.block, c.block) << c.uri << " in " << c.frame << " of " << c.page;
  }
}

TEST(ResourceType, EveryTypeReachesTheEnginesName) {
  const std::pair<ResourceType, RequestType> cases[] = {
      {ResourceType::kDocument, RequestType::kDocument},   {ResourceType::kSubFrame, RequestType::kSubdocument},
      {ResourceType::kStylesheet, RequestType::kStylesheet}, {ResourceType::kScript, RequestType::kScript},
      {ResourceType::kImage, RequestType::kImage},         {ResourceType::kFont, RequestType::kFont},
      {ResourceType::kMedia, RequestType::kMedia},         {ResourceType::kXhr, RequestType::kXmlHttpRequest},
      {ResourceType::kWebsocket, RequestType::kWebsocket}, {ResourceType::kPing, RequestType::kPing},
      {ResourceType::kOther, RequestType::kOther},
  };
  for (auto [type, want] : cases) EXPECT_EQ(request_type(type), want) << static_cast<int>(type);
}

// An entry covers its own host and, within the same registrable domain, the
// hosts below it: a choice made for one site on a shared suffix (a user's
// page on github.io, a company under co.uk) never reaches its neighbours.
TEST(SiteList, EntryCoversItsHostAndSubdomainsWithinItsSite) {
  struct Case {
    const char* entry;
    const char* host;
    bool covered;
  } cases[] = {
      {"example.com", "example.com", true},
      {"example.com", "a.b.example.com", true},
      {"example.com", "badexample.com", false},
      {"example.com", "example.com.evil", false},
      {"a.example.com", "b.a.example.com", true},
      {"a.example.com", "example.com", false},
      {"a.example.com", "b.example.com", false},
      {"com", "example.com", false},
      // A private suffix: each user's site is its own.
      {"user.github.io", "user.github.io", true},
      {"user.github.io", "a.user.github.io", true},
      {"user.github.io", "other.github.io", false},
      {"github.io", "github.io", true},
      {"github.io", "user.github.io", false},
      {"io", "user.github.io", false},
      // A two-label public suffix.
      {"example.co.uk", "www.example.co.uk", true},
      {"example.co.uk", "a.b.example.co.uk", true},
      {"co.uk", "co.uk", true},
      {"co.uk", "example.co.uk", false},
      {"uk", "example.co.uk", false},
      // Addresses have no subdomains, whatever their digits end in.
      {"192.168.1.10", "192.168.1.10", true},
      {"168.1.10", "192.168.1.10", false},
      {"1.10", "192.168.1.10", false},
      {"[::1]", "[::1]", true},
      {"::1", "[::1]", false},
      // A name under no listed suffix is its own site.
      {"localhost", "localhost", true},
      {"localhost", "app.localhost", false},
      {"app.localhost", "api.app.localhost", true},
      {"app.localhost", "other.localhost", false},
      // The fully qualified spelling is the same name.
      {"example.com", "example.com.", true},
      {"example.com", "a.example.com.", true},
      {"example.com.", "a.example.com", true},
      {"user.github.io.", "a.user.github.io.", true},
      {"github.io", "user.github.io.", false},
      {"co.uk.", "example.co.uk", false},
      // Names are case-insensitive, on either side.
      {"Example.COM", "example.com", true},
      {"example.com", "A.EXAMPLE.COM", true},
      {"User.GitHub.IO", "a.user.github.io", true},
      {"GitHub.io", "user.github.io", false},
      {"CO.UK", "Example.Co.Uk", false},
      // Nothing covers or is covered by an empty name.
      {"", "example.com", false},
      {"example.com", "", false},
      {".", ".", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> list = {"unrelated.org", c.entry};
    EXPECT_EQ(in_site_list(list, c.host), c.covered) << c.entry << " / " << c.host;
  }
  EXPECT_FALSE(in_site_list(std::vector<std::string>{}, "example.com"));
}

// Each consumer of the lists judges the same way: the request filter here,
// permissions in their own table.
TEST_F(RequestFilterTest, ShieldsOffOnASharedSuffixStaysWithThatSite) {
  settings.replace_list(SiteList::kShieldsOff, {"github.io", "me.github.io"});
  settings.replace_list(SiteList::kScriptsOff, {"co.uk", "quiet.co.uk"});
  const char* off[] = {"https://github.io/", "https://me.github.io/", "https://a.me.github.io/"};
  for (const char* page : off) {
    EXPECT_FALSE(blocked("https://ads.net/x.png", page, ResourceType::kImage)) << page;
  }
  EXPECT_TRUE(blocked("https://ads.net/x.png", "https://you.github.io/", ResourceType::kImage));
  EXPECT_TRUE(blocked("https://cdn.com/lib.js", "https://www.quiet.co.uk/", ResourceType::kScript));
  EXPECT_FALSE(blocked("https://cdn.com/lib.js", "https://loud.co.uk/", ResourceType::kScript));
}

}  // namespace
}  // namespace tovra::blocker
