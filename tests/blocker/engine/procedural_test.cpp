#include "blocker/engine/procedural.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blocker/engine/engine.h"

namespace tovra::blocker {
namespace {

struct Compiles {
  std::string_view selector;
  std::string_view compiled;
};

TEST(Procedural, CompilesChainsNestingAndActions) {
  const Compiles cases[] = {
      {"div.ad:has-text(Sponsored)", R"j({"sel":"div.ad","tasks":[["has-text",{"t":"Sponsored"}]]})j"},
      {"div:-abp-contains(/promo(ted)?/i):upward(2)",
       R"j({"sel":"div","tasks":[["has-text",{"re":"promo(ted)?","f":"i"}],["upward",2]]})j"},
      {".x:upward(section > div)", R"j({"sel":".x","tasks":[["upward","section > div"]]})j"},
      // Plain CSS after an operator: a compound the element matches, then a
      // combinator to other elements.
      {"a:has-text(x).big > span:has-text(y)",
       R"j({"sel":"a","tasks":[["has-text",{"t":"x"}],["matches",".big"],["spath","> span"],["has-text",{"t":"y"}]]})j"},
      {"a:has-text(x) span", R"j({"sel":"a","tasks":[["has-text",{"t":"x"}],["spath","span"]]})j"},
      {":matches-path(/^\\/news/) .ad", R"j({"sel":"","tasks":[["matches-path",{"re":"^\\/news","f":""}],["spath",".ad"]]})j"},
      // Procedural inside :has() and :not(), nested, relative to the element.
      {"div:has(> a:has(span:has-text(Ad)))",
       R"j({"sel":"div","tasks":[["has",{"sel":"> a","tasks":[["has",{"sel":"span","tasks":[["has-text",{"t":"Ad"}]]}]]}]]})j"},
      {"li:not(:has-text(News)):not(.keep)",
       R"j({"sel":"li","tasks":[["not",{"sel":"","tasks":[["has-text",{"t":"News"}]]}],["matches",":not(.keep)"]]})j"},
      {"p:matches-css-before(content: /Anzeige/)",
       R"j({"sel":"p","tasks":[["matches-css",{"p":"content","v":{"re":"Anzeige","f":""},"ps":"::before"}]]})j"},
      {"a:matches-attr(/^data-ad/=\"1\")", R"j({"sel":"a","tasks":[["matches-attr",{"n":{"re":"^data-ad","f":""},"v":{"t":"1","x":1}}]]})j"},
      {"#x:watch-attr(class, data-a):min-text-length(10):others()",
       R"j({"sel":"#x","tasks":[["watch-attr",["class","data-a"]],["min-text-length",10],["others",null]]})j"},
      {"//div[@id='a']/..:xpath(..)", ""},  // leading text is CSS: rejected (below)
      // Actions: on plain CSS (a selector list included) and after tasks.
      {"html, body:style(overflow: auto !important)",
       R"j({"sel":"html, body","tasks":[],"action":["style","overflow: auto !important"]})j"},
      {"div:has-text(x):remove()", R"j({"sel":"div","tasks":[["has-text",{"t":"x"}]],"action":["remove",null]})j"},
      {"a:remove-attr(/^on/)", R"j({"sel":"a","tasks":[],"action":["remove-attr",{"re":"^on","f":""}]})j"},
      {"a:remove-class(ad)", R"j({"sel":"a","tasks":[],"action":["remove-class",{"t":"ad","x":1}]})j"},
      // The block form some lists use.
      {".top {margin-top: 0 !important;}", R"j({"sel":".top","tasks":[],"action":["style","margin-top: 0 !important;"]})j"},
      {"#x { remove: true; }", R"j({"sel":"#x","tasks":[],"action":["remove",null]})j"},
  };
  for (const Compiles& c : cases) {
    ProceduralRule r = compile_procedural(c.selector);
    if (c.compiled.empty()) {
      EXPECT_FALSE(r.ok()) << c.selector;
      continue;
    }
    EXPECT_TRUE(r.ok()) << c.selector << ": " << r.error;
    EXPECT_EQ(r.compiled, c.compiled) << c.selector;
  }
}

struct Rejects {
  std::string_view selector;
  std::string_view reason;
};

TEST(Procedural, RejectsWithAReason) {
  const std::string long_regex = "div:has-text(/" + std::string(3000, 'a') + "/)";
  const Rejects cases[] = {
      {"div.plain > span", "not a procedural selector"},
      {"div:has-text(x", "unbalanced parentheses"},
      {"div:upward(0)", "bad :upward() argument"},
      {"div:nth-ancestor(300)", "bad number"},
      {"div:min-text-length(-1)", "bad number"},
      {"div:others(x)", "unexpected argument"},
      {"div:has-text()", "empty argument"},
      {"div:matches-css(1: a)", "bad CSS property"},
      {"div:watch-attr(a b)", "bad attribute name"},
      {long_regex, "regular expression too long"},
      {"div:remove():has-text(x)", "an action must come last"},
      {"div:has(span:remove())", "an action cannot be nested"},
      {":style(color: red)", "an action needs a selector"},
      {"div}:has-text(x)", "invalid CSS selector"},
      {"div:has-text(x) >> span", "invalid CSS between operators"},
      {"div:has-text(x) a, b", "a selector list cannot hold procedural operators"},
      {"div:has(a:has-text(x), b)", "a selector list cannot hold procedural operators"},
      {"div:matches-property(a)", "operator not supported"},
      {"div:has(:shadow(a))", "operator not supported"},
      {"div:has-text(a\x01)", "control character in an argument"},
  };
  for (const Rejects& c : cases) {
    ProceduralRule r = compile_procedural(c.selector);
    EXPECT_FALSE(r.ok()) << c.selector << " -> " << r.compiled;
    EXPECT_EQ(r.error, c.reason) << c.selector.substr(0, 60);
  }
  // Nesting is bounded.
  std::string deep = "a:has-text(x)";
  for (int i = 0; i < 12; ++i) deep = "a:has(" + deep + ")";
  EXPECT_FALSE(compile_procedural(deep).ok());
}

TEST(Procedural, StyleThatCouldLoadRunOrBreakOutIsRefused) {
  for (std::string_view bad :
       {"background: url(http://x/)", "background:URL(x)", "width: expression(alert(1))",
        "background-image: image-set('a.png' 1x)", "color: red} body {color: blue", "color: red; }",
        "content: '\\41'", "color: red /* x */", "color: 'red", "color: rgb(1,2", "-moz-binding: x", "nothing"}) {
    EXPECT_FALSE(is_safe_style(bad)) << bad;
    EXPECT_FALSE(compile_procedural("div:style(" + std::string(bad) + ")").ok()) << bad;
  }
  for (std::string_view good : {"display: block !important;", "top: 0; height: calc(100% - 2px)", "content: 'Ad: x'"}) {
    EXPECT_TRUE(is_safe_style(good)) << good;
  }
}

std::vector<std::string> procedural_of(EngineMatcher& m, std::string_view url) {
  std::vector<std::string> out;
  for (std::string_view s : m.cosmetic_resources(url).procedural) out.emplace_back(s);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Procedural, KeptPerHostInTheImageAndCancelledByExceptions) {
  const std::string list =
      "site.com,other.org##.a:has-text(Ad)\n"
      "site.com#?#.b:upward(2)\n"
      "shop.site.com#@#.a:has-text(Ad)\n"
      "site.com##.c:remove()\n"
      "#@#.c:remove()\n"
      "~other.org,site.com##.d:style(top: 0)\n"
      "##.generic:has-text(Ad)\n"  // for every site: refused
      "site.com##.e:has-text(x\n"  // broken
      "site.com##.plain\n"
      "quiet.net##.a:has-text(Ad)\n"
      "@@||quiet.net^$specifichide\n";
  ListInput in{list, 0};
  BuildStats stats;
  auto engine = Engine::build(std::span<const ListInput>(&in, 1), &stats);
  EXPECT_EQ(stats.procedural, 7u);
  EXPECT_EQ(stats.procedural_rejected, 2u);
  // The same answers after the image is written and read back.
  auto again = Engine::deserialize(engine->serialized());
  ASSERT_TRUE(again.is_ok()) << again.status().to_string();
  EngineMatcher m(std::shared_ptr<const Engine>(std::move(again).value()));
  const std::string a = compile_procedural(".a:has-text(Ad)").compiled;
  const std::string b = compile_procedural(".b:upward(2)").compiled;
  const std::string d = compile_procedural(".d:style(top: 0)").compiled;
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(procedural_of(m, "https://www.site.com/"), sorted({a, b, d}));
  EXPECT_EQ(procedural_of(m, "https://shop.site.com/"), sorted({b, d}));
  EXPECT_EQ(procedural_of(m, "https://other.org/"), (std::vector<std::string>{a}));
  EXPECT_TRUE(procedural_of(m, "https://unrelated.net/").empty());
  // They are specific rules: a page exception for those turns them off.
  EXPECT_TRUE(procedural_of(m, "https://quiet.net/").empty());
  // Procedural rules never leak into the page's hiding sheet.
  EXPECT_EQ(m.cosmetic_resources("https://site.com/").hide_selectors, (std::vector<std::string_view>{".plain"}));
}

}  // namespace
}  // namespace tovra::blocker
