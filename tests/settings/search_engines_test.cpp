#include "settings/search_engines.h"

#include <gtest/gtest.h>

#include "settings/site_zoom.h"

namespace tovra {
namespace {

TEST(SearchEngines, ChecksWhatTheUserTyped) {
  const std::vector<SearchEngine> existing = {{"w", "https://wiki.test/?q=%s", "Wiki"}};
  struct Case {
    const char *name, *keyword, *url;
    EngineProblem problem;
  } cases[] = {
      {" Maps ", " MP ", " https://maps.test/search?q=%s ", EngineProblem::kNone},
      {"Plain", "p", "http://plain.test/%s", EngineProblem::kNone},
      {"", "m", "https://maps.test/?q=%s", EngineProblem::kName},
      {"Maps", "", "https://maps.test/?q=%s", EngineProblem::kKeyword},
      {"Maps", "two words", "https://maps.test/?q=%s", EngineProblem::kKeyword},
      {"Maps", "W", "https://maps.test/?q=%s", EngineProblem::kKeywordTaken},
      {"Maps", "google", "https://maps.test/?q=%s", EngineProblem::kKeywordTaken},
      {"Maps", "m", "https://maps.test/?q=", EngineProblem::kAddress},
      {"Maps", "m", "javascript:alert(%s)", EngineProblem::kAddress},
      {"Maps", "m", "file:///etc/%s", EngineProblem::kAddress},
      {"Maps", "m", "maps.test/?q=%s", EngineProblem::kAddress},
      // Our own pages are never a search, in any spelling.
      {"Mine", "m", "http://tovra.localhost/settings?%s", EngineProblem::kAddress},
      {"Mine", "m", "http://TOVRA.localhost./?q=%s", EngineProblem::kAddress},
      {"Mine", "m", "http://x.tovra.localhost/?q=%s", EngineProblem::kAddress},
      // The terms may not choose the host.
      {"Any", "m", "https://%s.test/", EngineProblem::kAddress},
      {"Any", "m", "https://%s@maps.test/", EngineProblem::kAddress},
      {"Any", "m", "https://maps.test:%s/", EngineProblem::kAddress},
      {"Sp", "m", "https://maps.test/?q=%s&x=a b", EngineProblem::kAddress},
  };
  for (const auto& c : cases) {
    EngineCheck got = check_engine(c.name, c.keyword, c.url, existing);
    EXPECT_EQ(got.problem, c.problem) << c.name << " | " << c.keyword << " | " << c.url;
  }
  EngineCheck ok = check_engine(" Maps ", " MP ", " https://maps.test/search?q=%s ", existing);
  EXPECT_EQ(ok.engine, (SearchEngine{"mp", "https://maps.test/search?q=%s", "Maps"}));
}

TEST(SearchEngines, EntriesRoundTripAndBrokenOnesAreSkipped) {
  std::vector<SearchEngine> engines = {{"w", "https://wiki.test/?q=%s", "My Wiki"},
                                       {"mp", "http://maps.test/%s/x", "Maps"}};
  std::vector<std::string> entries;
  for (const auto& e : engines) entries.push_back(engine_entry(e));
  EXPECT_EQ(entries[0], "w https://wiki.test/?q=%s My Wiki");
  entries.insert(entries.begin() + 1, {"broken", "x http://tovra.localhost/%s Mine",
                                       "w https://dup.test/%s Duplicate keyword"});
  EXPECT_EQ(parse_engines(entries), engines);
}

TEST(SearchEngines, TermsAreFormEncodedAtEveryPlaceholder) {
  SearchEngine e{"w", "https://wiki.test/?q=%s&again=%s", "Wiki"};
  EXPECT_EQ(engine_search_url(e, "a+b tips&x"), "https://wiki.test/?q=a%2Bb+tips%26x&again=a%2Bb+tips%26x");
}

TEST(SiteZoom, RemembersForgetsAndKeepsTheNewest) {
  std::vector<std::string> z;
  EXPECT_FALSE(put_site_zoom(z, "a.test", 100)) << "100 % is the default, never stored";
  EXPECT_TRUE(put_site_zoom(z, "a.test", 125));
  EXPECT_TRUE(put_site_zoom(z, "b.test", 80));
  EXPECT_FALSE(put_site_zoom(z, "b.test", 80));
  EXPECT_TRUE(put_site_zoom(z, "a.test", 150));
  EXPECT_EQ(z, (std::vector<std::string>{"b.test 80", "a.test 150"}));
  EXPECT_EQ(site_zoom_of(z, "a.test"), 150);
  EXPECT_EQ(site_zoom_of(z, "c.test"), std::nullopt);
  EXPECT_TRUE(put_site_zoom(z, "a.test", 100));
  EXPECT_EQ(z, (std::vector<std::string>{"b.test 80"}));
  for (int bad : {0, 24, 501}) EXPECT_FALSE(put_site_zoom(z, "c.test", bad)) << bad;
  EXPECT_FALSE(put_site_zoom(z, "", 150));
  EXPECT_FALSE(put_site_zoom(z, "a b", 150));

  // Hand-edited entries that do not read are passed over.
  std::vector<std::string> odd = {"c.test", "c.test x", "c.test 9000", "c.test 90"};
  EXPECT_EQ(site_zoom_of(odd, "c.test"), 90);

  std::vector<std::string> full;
  for (std::size_t i = 0; i < kSiteZoomCap; ++i) full.push_back("h" + std::to_string(i) + ".test 110");
  EXPECT_TRUE(put_site_zoom(full, "new.test", 90));
  EXPECT_EQ(full.size(), kSiteZoomCap);
  EXPECT_EQ(site_zoom_of(full, "h0.test"), std::nullopt) << "the oldest goes first";
  EXPECT_EQ(site_zoom_of(full, "new.test"), 90);
}

}  // namespace
}  // namespace tovra
