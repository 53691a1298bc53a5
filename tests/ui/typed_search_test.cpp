// Keywords and the user's own engines, the first suggestion row, and inline
// completion of hosts from history.
#include <gtest/gtest.h>

#include "core/json.h"
#include "data/data_fixture.h"
#include "ui/address_bar.h"
#include "ui/inline_completion.h"
#include "ui/typed_search.h"

namespace tovra {
namespace {

const SearchChoice kWiki{"duckduckgo", {{"w", "https://wiki.test/s?q=%s", "Wiki"}}};
const SearchChoice kWikiDefault{"w", {{"w", "https://wiki.test/s?q=%s", "Wiki"}}};

TEST(UrlForTyped, KeywordsAndTheDefaultEngine) {
  struct Case {
    const SearchChoice* choice;
    const char *typed, *url;
  } cases[] = {
      {&kWiki, "w cats and dogs", "https://wiki.test/s?q=cats+and+dogs"},
      {&kWiki, "  W   a+b ", "https://wiki.test/s?q=a%2Bb"},
      {&kWiki, "w", "https://duckduckgo.com/?q=w"},          // a keyword alone is a word
      {&kWiki, "w   ", "https://duckduckgo.com/?q=w"},
      {&kWiki, "wx cats", "https://duckduckgo.com/?q=wx+cats"},
      {&kWiki, "w.test", "https://w.test"},
      {&kWikiDefault, "plain words", "https://wiki.test/s?q=plain+words"},
      {&kWikiDefault, "example.com", "https://example.com"},   // an address stays one
      {&kWikiDefault, "tovra://settings", "http://tovra.localhost/settings"},
      {&kWikiDefault, "", "https://wiki.test/s?q="},
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_typed(c.typed, *c.choice), c.url) << c.typed;
  EXPECT_EQ(default_engine_name(kWikiDefault), "Wiki");
  EXPECT_EQ(default_engine_name({"nonsense", {}}), "DuckDuckGo");
}

TEST(UrlForTyped, EnterOnTheFirstRowUsesKeywords) {
  SuggestionState st;
  st.rows = {"", "https://one.test/"};
  st.selected = 0;
  EXPECT_EQ(nav_target(st, "w cats", kWiki), "https://wiki.test/s?q=cats");
  st.selected = 1;
  EXPECT_EQ(nav_target(st, "w cats", kWiki), "https://one.test/");
}

TEST(FirstSuggestionRow, AddressGoesPreselectedKeywordNamesItsEngine) {
  struct Case {
    const char *typed, *rest, *row;
    bool preselect;
  } cases[] = {
      {"example.com/a", "", R"({"go":"https://example.com/a","v":"example.com/a","url":""})", true},
      {"exa", "mple.com", R"({"go":"https://example.com","v":"example.com","url":""})", true},
      {"localhost:8080", "", R"({"go":"http://localhost:8080","v":"localhost:8080","url":""})", true},
      {"w cats", "", R"({"search":"cats","engine":"Wiki","v":"w cats","url":""})", false},
      {"two words", "", R"({"search":"two words","url":""})", false},
  };
  for (const auto& c : cases) {
    bool pre = !c.preselect;
    EXPECT_EQ(json::dump(first_suggestion_row(c.typed, c.rest, kWiki, pre)), c.row) << c.typed;
    EXPECT_EQ(pre, c.preselect) << c.typed;
  }
}

std::vector<Visit> visits(std::initializer_list<std::pair<const char*, std::uint32_t>> list) {
  std::vector<Visit> out;
  for (const auto& [url, n] : list) out.push_back({url, "", 0, n});
  return out;
}

TEST(InlineCompletion, CompletesTheHostUsersGoToMost) {
  const auto history = visits({{"https://www.example.com/a", 3},
                               {"https://example.com/b", 2},
                               {"https://exam.test/", 4},
                               {"http://wiki.test/", 1},
                               {"https://www.wide.test/", 1},
                               {"http://localhost:3000/app", 1}});
  const std::vector<Bookmark> bookmarks = {{"https://exotic.test/", "Exotic", 0}};
  struct Case {
    const char *typed, *rest;
  } cases[] = {
      {"ex", "ample.com"},   // both spellings of example.com add up: 5 over 4
      {"EXA", "mple.com"},   // typed case stays, the rest is the host's
      {"exo", "tic.test"},   // bookmarks complete too
      {"www.e", "xample.com"},
      {"wi", "ki.test"},     // equal visits: the shorter host
      {"example.com", ""},   // nothing left to add
      {"exampl ", ""},
      {"example.com/", ""},
      {"https://ex", ""},
      {"loc", "alhost:3000"},  // the port is part of the site
      {"localhost:3", "000"},
      {"nothing", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(inline_host_completion(c.typed, history, bookmarks), c.rest) << c.typed;
}

class CompletionInSuggestionsTest : public testing::DataDirTest {};

TEST_F(CompletionInSuggestionsTest, RowsShowTheFullAddressAndDeletingTurnsCompletionOff) {
  store().add_visit("https://shop.test/cart?id=1", "");
  SuggestionLayout l{1280, 85, false};
  auto up = update_suggestions("sho", store(), l, 1'700'000'000);
  EXPECT_EQ(up.inline_rest, "p.test");
  auto list = json::parse(up.list_json);
  ASSERT_TRUE(list && list->size() == 2u);
  EXPECT_EQ((*list)[0]["go"], "https://shop.test");
  EXPECT_EQ((*list)[1]["url"], "https://shop.test/cart?id=1");

  l.inline_ok = false;
  up = update_suggestions("sho", store(), l, 1'700'000'000);
  EXPECT_EQ(up.inline_rest, "");
  EXPECT_EQ(up.state.selected, -1);
  EXPECT_EQ(json::dump(json::parse(up.list_json)->at(0)), R"({"search":"sho","url":""})");
}

}  // namespace
}  // namespace tovra
