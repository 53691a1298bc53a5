// Typed text to addresses and searches, suggestion ranking, the popup's
// list and rectangle, and moving and accepting the highlight.
#include <gtest/gtest.h>

#include "api/shared_state.h"
#include "core/json.h"
#include "data/data_fixture.h"
#include "ui/address_bar.h"

namespace tovra {
namespace {

TEST(UrlForInput, Table) {
  struct Case {
    const char* typed;
    const char* url;
  } cases[] = {
      {"example.com", "https://example.com"},
      {"  example.com/path?q=1 \t\n", "https://example.com/path?q=1"},
      {"\u00a0\u3000example.com\u2003", "https://example.com"},  // Unicode white space trimmed
      {"localhost:3000", "http://localhost:3000"},
      {"localhostx", "http://localhostx"},
      {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"192.168.1.1", "http://192.168.1.1"},
      {"10.0.0.1", "https://10.0.0.1"},
      {"about:blank", "about:blank"},
      {"file:///C:/x", "file:///C:/x"},
      {"weird stuff://x", "weird stuff://x"},  // "://" wins over the space
      {"tovra://settings#about", "http://tovra.localhost/settings#about"},
      {"tovra:///library", "http://tovra.localhost/library"},
      {"tovra://library", "http://tovra.localhost/library"},
      {"tovra://", "http://tovra.localhost/"},
      {"", "https://duckduckgo.com/?q="},
      {"   ", "https://duckduckgo.com/?q="},
      {"a+b tips", "https://duckduckgo.com/?q=a%2Bb+tips"},
      {"two words", "https://duckduckgo.com/?q=two+words"},
      {"example.com is down", "https://duckduckgo.com/?q=example.com+is+down"},
      {"word", "https://duckduckgo.com/?q=word"},
      {"about:", "about:"},
      {"about", "https://duckduckgo.com/?q=about"},
      {"tab\there.com", "https://tab\there.com"},         // only U+0020 makes a search
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_input(c.typed, "duckduckgo"), c.url) << c.typed;
}

TEST(UrlForInput, SearchEngines) {
  struct Case {
    const char* engine;
    const char* url;
  } cases[] = {
      {"duckduckgo", "https://duckduckgo.com/?q=x+y"},
      {"startpage", "https://www.startpage.com/do/search?q=x+y"},
      {"google", "https://www.google.com/search?q=x+y"},
      {"brave", "https://search.brave.com/search?q=x+y"},
      {"Google", "https://duckduckgo.com/?q=x+y"},  // unknown names fall back
      {"", "https://duckduckgo.com/?q=x+y"},
  };
  for (const auto& c : cases) EXPECT_EQ(url_for_input("x y", c.engine), c.url) << c.engine;
}

TEST(ScoreSuggestion, Rules) {
  const std::int64_t now = 1'700'000'000;
  std::vector<SuggestionCandidate> out;
  auto score = [&](const char* url, const char* title, bool bm, std::uint32_t n,
                   std::int64_t age_s, std::vector<std::string> words) -> std::optional<std::int64_t> {
    out.clear();
    score_suggestion(out, url, title, bm, n, static_cast<std::uint64_t>(now - age_s), words, now);
    if (out.empty()) return std::nullopt;
    return out[0].score;
  };
  // visits ×10 capped at 50, +2000 bookmark, +800 host prefix, +300 − hours.
  EXPECT_EQ(score("https://www.news.com/", "", false, 3, 0, {"news"}), 30 + 800 + 300);
  EXPECT_EQ(score("https://a.com/news", "", false, 99, 0, {"news"}), 500 + 300);
  EXPECT_EQ(score("https://a.com/", "Daily News", true, 0, 7199, {"news"}), 2000 + 299);
  EXPECT_EQ(score("https://a.com/", "", false, 1, 3600 * 400, {"a"}), 10 + 800 + 0);
  EXPECT_EQ(score("https://a.com/", "", false, 1, -3600 * 5, {"a"}), 10 + 800 + 300);  // future
  // Every word must match URL-without-scheme or title; the scheme itself does not count.
  EXPECT_EQ(score("https://a.com/x", "Title", false, 1, 0, {"a.com", "title"}), 10 + 800 + 300);
  EXPECT_EQ(score("https://a.com/x", "Title", false, 1, 0, {"https"}), std::nullopt);
  EXPECT_EQ(score("https://a.com/x", "Title", false, 1, 0, {"a.com", "zzz"}), std::nullopt);
  // Title matching the first word gives no host bonus.
  EXPECT_EQ(score("https://b.com/", "Alpha", false, 0, 0, {"alpha"}), 300);
  // Non-ASCII titles are folded the same way as the typed words.
  EXPECT_EQ(score("https://b.com/", "ØRSTED Å", false, 0, 0, suggestion_words("ørsted å")), 300);
}

TEST(ScoreSuggestion, MergeKeepsHigherScoreStarAndFirstTitle) {
  std::vector<SuggestionCandidate> out;
  std::vector<std::string> w = {"x"};
  score_suggestion(out, "https://x.com/", "Bookmark title", true, 0, 0, w, 1'000'000);
  score_suggestion(out, "https://x.com/", "History title", false, 50, 1'000'000, w, 1'000'000);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].title, "Bookmark title");
  EXPECT_TRUE(out[0].bm);
  EXPECT_EQ(out[0].score, 2000 + 800 + (300 - 277));  // added 277.7 hours before now
}

TEST(SuggestionWords, LowerCasedAndSplitOnAnyWhiteSpace) {
  EXPECT_EQ(suggestion_words("  Foo\tBAR\u3000Æsj  "),
            (std::vector<std::string>{"foo", "bar", "æsj"}));
  EXPECT_TRUE(suggestion_words(" \n ").empty());
}

class SuggestionsTest : public testing::DataDirTest {
 protected:
  static constexpr std::int64_t kNow = 1'700'000'000;
  SuggestionLayout layout{1280, 85, false};
};

TEST_F(SuggestionsTest, BookmarkAndHistoryOfOneUrlAppearOnceStarred) {
  clock_.set_unix(kNow - 3600 * 500);
  store().toggle_bookmark("https://docs.site.com/", "Docs");
  clock_.set_unix(kNow);
  store().add_visit("https://docs.site.com/", "Docs page");
  store().add_visit("https://other.com/docs", "");
  auto best = rank_suggestions("docs", store(), kNow);
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].url, "https://docs.site.com/");
  EXPECT_TRUE(best[0].bm);
  EXPECT_EQ(best[0].title, "Docs");
  EXPECT_EQ(best[0].score, 2000 + 800);  // the bookmark's score is the larger
  EXPECT_EQ(best[1].url, "https://other.com/docs");
  EXPECT_FALSE(best[1].bm);
}

TEST_F(SuggestionsTest, KeepsSixBestWithEarlierFirstOnTies) {
  clock_.set_unix(kNow);
  for (int i = 0; i < 10; ++i) store().add_visit("https://p" + std::to_string(i) + ".com/", "");
  store().add_visit("https://p7.com/", "");  // p7 now has 2 visits
  auto up = update_suggestions("P", store(), layout, kNow);
  ASSERT_FALSE(up.hide);
  EXPECT_EQ(up.state.rows,
            (std::vector<std::string>{"", "https://p7.com/", "https://p0.com/", "https://p1.com/",
                                      "https://p2.com/", "https://p3.com/", "https://p4.com/"}));
  // The most visited host completes the typed letter, so the first row goes
  // there and is preselected.
  EXPECT_EQ(up.inline_rest, "7.com");
  EXPECT_EQ(up.state.selected, 0);
  EXPECT_EQ(up.rect, (Rect{112, 83, 1056, 42 * 7 + 10}));
  EXPECT_EQ(up.rect.height, 304);

  auto list = json::parse(up.list_json);
  ASSERT_TRUE(list && list->is_array());
  ASSERT_EQ(list->size(), 7u);
  EXPECT_EQ(json::dump((*list)[0]), R"({"go":"https://P7.com","v":"P7.com","url":""})");
  EXPECT_EQ(json::dump((*list)[1]), R"({"url":"https://p7.com/","title":"","bm":false})");
  EXPECT_EQ(up.panel_url.rfind("http://tovra.localhost/panel?k=suggest&s=0&d=%5B%7B%22go%22", 0), 0u);
}

TEST_F(SuggestionsTest, RowsOfSitesWithAKnownIconCarryIt) {
  clock_.set_unix(kNow);
  store().add_visit("https://www.P1.com/a", "");
  store().add_visit("https://p2.com/", "");
  KnownIcons icons;
  icons.set("p1.com", "https://www.p1.com/favicon.ico");
  SuggestionLayout with = layout;
  with.icons = &icons;
  auto list = json::parse(update_suggestions("p", store(), with, kNow).list_json);
  ASSERT_TRUE(list && list->size() == 3u);
  EXPECT_EQ((*list)[1]["icon"], "https://www.p1.com/favicon.ico");
  EXPECT_FALSE((*list)[2].contains("icon"));
}

TEST_F(SuggestionsTest, NoMatchShowsOnlyTheTypedRow) {
  auto up = update_suggestions(" zzz ", store(), {300, 47 + 34, false}, kNow);
  ASSERT_FALSE(up.hide);
  EXPECT_EQ(up.list_json, R"([{"search":" zzz ","url":""}])");  // the text exactly as typed
  EXPECT_EQ(up.state.rows, std::vector<std::string>{""});
  EXPECT_EQ(up.rect, (Rect{112, 79, 320, 52}));
}

TEST_F(SuggestionsTest, EmptyTextOrMinimizedHides) {
  store().add_visit("https://a.com/", "");
  EXPECT_TRUE(update_suggestions("", store(), layout, kNow).hide);
  EXPECT_TRUE(update_suggestions(" \t", store(), layout, kNow).hide);
  EXPECT_TRUE(update_suggestions("a", store(), {1280, 85, true}, kNow).hide);
}

TEST(MoveSuggestion, ClampsAndEnterUsesHighlightedSuggestionOnly) {
  SuggestionState st;
  EXPECT_EQ(move_suggestion(st, SuggestionMove::kDown), std::nullopt);
  st.rows = {"", "https://one.com/", "https://two.com/"};
  struct Step {
    SuggestionMove dir;
    int expect;
  } steps[] = {{SuggestionMove::kUp, -1},  {SuggestionMove::kDown, 0}, {SuggestionMove::kDown, 1},
               {SuggestionMove::kDown, 2}, {SuggestionMove::kDown, 2}, {SuggestionMove::kUp, 1}};
  for (const auto& s : steps) EXPECT_EQ(move_suggestion(st, s.dir), s.expect);
  EXPECT_EQ(nav_target(st, "typed", "duckduckgo"), "https://one.com/");
  st.selected = 0;  // the typed-text row
  EXPECT_EQ(nav_target(st, "typed.com", "duckduckgo"), "https://typed.com");
  st.selected = -1;
  EXPECT_EQ(nav_target(st, "", "google"), "https://www.google.com/search?q=");
  st.selected = 5;  // beyond the list
  EXPECT_EQ(nav_target(st, "x", "duckduckgo"), "https://duckduckgo.com/?q=x");
}

}  // namespace
}  // namespace tovra
