#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blocker/engine/engine.h"

namespace tovra::blocker {
namespace {

using List = std::vector<std::string>;

std::unique_ptr<Engine> build_of(std::string_view list) {
  ListInput in{list, 0};
  return Engine::build(std::span<const ListInput>(&in, 1));
}

List generic(EngineMatcher& m, std::string_view url, std::vector<std::string_view> names) {
  List out;
  for (std::string_view s : m.generic_selectors(url, names)) out.emplace_back(s);
  std::sort(out.begin(), out.end());
  return out;
}

List page_selectors(EngineMatcher& m, std::string_view url) {
  List out;
  for (std::string_view s : m.cosmetic_resources(url).hide_selectors) out.emplace_back(s);
  std::sort(out.begin(), out.end());
  return out;
}

constexpr std::string_view kList =
    "##.ad\n"
    "###banner\n"
    "##.wrap > .sponsor\n"
    "##.box:not(.keep)\n"
    "##.Mixed\n"
    "##.first, .second\n"
    "##.esc\\:aped\n"
    "##div.promo\n"
    "#@#.box:not(.keep)\n"
    "quiet.com#@#.ad\n"
    "~calm.org##.wrap > .sponsor\n"
    "@@||plain.net^$generichide\n"
    "@@||bare.net^$elemhide\n"
    "@@||site.com/frame.html$generichide\n";

TEST(GenericHiding, SelectorsComeByTheNamesThePageShows) {
  EngineMatcher m(build_of(kList));
  const std::string page = "https://www.example.com/";
  struct Case {
    std::vector<std::string_view> names;
    List want;
  } cases[] = {
      {{".ad"}, {".ad"}},
      {{"#banner"}, {"#banner"}},
      // A class and an id of one name are different names.
      {{"#ad", ".banner"}, {}},
      // Led by the first compound: the page must have "wrap" for it to match.
      {{".sponsor"}, {}},
      {{".wrap", ".sponsor", ".ad"}, {".ad", ".wrap > .sponsor"}},
      // Names are case-sensitive, as the page's are.
      {{".mixed"}, {}},
      {{".Mixed"}, {".Mixed"}},
      // Excepted everywhere.
      {{".box"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generic(m, page, c.names), c.want) << (c.names.empty() ? "" : c.names[0]);
  }
  // A list, an escaped name and a rule led by a tag go to every page, as before.
  EXPECT_EQ(page_selectors(m, page), (List{".esc\\:aped", ".first, .second", "div.promo"}));
}

TEST(GenericHiding, PageAndHostExceptions) {
  EngineMatcher m(build_of(kList));
  const std::vector<std::string_view> names = {".ad", ".wrap", "#banner"};
  const List all = {"#banner", ".ad", ".wrap > .sponsor"};
  struct Case {
    std::string_view url;
    List want;
  } cases[] = {
      {"https://www.example.com/", all},
      {"https://news.quiet.com/a", {"#banner", ".wrap > .sponsor"}},
      {"https://calm.org/", {"#banner", ".ad"}},
      {"https://plain.net/x", {}},
      {"https://bare.net/", {}},
      // A frame's own address decides: the exception names the frame's page only.
      {"https://site.com/frame.html", {}},
      {"https://site.com/other.html", all},
      {"about:blank", {}},
      {"not an address", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(generic(m, c.url, names), c.want) << c.url;
}

TEST(GenericHiding, KeysSurviveTheCache) {
  std::unique_ptr<Engine> built = build_of(kList);
  auto loaded = Engine::deserialize(built->serialized());
  ASSERT_TRUE(loaded.is_ok());
  EngineMatcher m(std::shared_ptr<const Engine>(std::move(loaded).value()));
  EXPECT_EQ(generic(m, "https://example.com/", {".wrap", "#banner"}), (List{"#banner", ".wrap > .sponsor"}));
}

}  // namespace
}  // namespace tovra::blocker
