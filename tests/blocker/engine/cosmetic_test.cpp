#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blocker/engine/engine.h"
#include "blocker/engine/resources.h"
#include "core/crypto.h"

namespace tovra::blocker {
namespace {

std::unique_ptr<Engine> build_of(std::string_view list, std::uint8_t permission = 0) {
  ListInput in{list, permission};
  return Engine::build(std::span<const ListInput>(&in, 1));
}

EngineMatcher engine_of(std::string_view list) { return EngineMatcher(build_of(list)); }

EngineMatcher with_resources(std::unique_ptr<Engine> e, Resources resources) {
  e->use_resources(std::make_shared<Resources>(std::move(resources)));
  return EngineMatcher(std::move(e));
}

std::vector<std::string> selectors(EngineMatcher& e, std::string_view url) {
  std::vector<std::string> out;
  for (std::string_view s : e.cosmetic_resources(url).hide_selectors) out.emplace_back(s);
  std::sort(out.begin(), out.end());
  return out;
}

using List = std::vector<std::string>;

TEST(Cosmetic, HostRulesGenericRulesAndTheirExceptions) {
  auto e = engine_of(
      "site.com##.banner\n"
      "site.com,other.org##div[data-ad]\n"
      "~shop.site.com,site.com##.promo\n"
      "shop.site.com#@#.banner\n"
      "##a[href^=\"https://ads.\"]\n"
      "##.generic-class\n"
      "###generic-id\n"
      "brand.*##.brand-ad\n"
      "site.com##.x:has-text(Sponsored)\n"
      "site.com##.y:style(color: red)\n"
      "site.com##^script:has-text(ad)\n"
      "site.com#?#.z:-abp-has(.ad)\n"
      "site.com##.bad{}\n");
  const std::string generic = "a[href^=\"https://ads.\"]";
  EXPECT_EQ(selectors(e, "https://www.site.com/page"),
            (List{".banner", ".promo", generic, "div[data-ad]"}));
  // The exception and the negated domain both reach the subdomain.
  EXPECT_EQ(selectors(e, "https://shop.site.com/"), (List{generic, "div[data-ad]"}));
  EXPECT_EQ(selectors(e, "https://www.brand.co.uk/"), (List{".brand-ad", generic}));
  // Class- and id-keyed generic rules wait for the page to name them (generic_selectors).
  EXPECT_EQ(selectors(e, "https://unrelated.net/"), (List{generic}));
  EXPECT_TRUE(selectors(e, "about:blank").empty());
}

TEST(Cosmetic, PageExceptionsTurnHidingOff) {
  auto e = engine_of(
      "##[data-ad]\n"
      "a.com,b.com,c.com##.site-ad\n"
      "@@||a.com^$generichide\n"
      "@@||b.com^$elemhide\n"
      "@@||c.com^$specifichide\n"
      "#@#[data-ad]\n");
  EXPECT_EQ(selectors(e, "https://a.com/"), (List{".site-ad"}));
  EXPECT_TRUE(selectors(e, "https://b.com/").empty());
  // The generic rule is excepted everywhere by the domain-less exception.
  EXPECT_TRUE(selectors(e, "https://c.com/").empty());
  EXPECT_TRUE(selectors(e, "https://d.com/").empty());
}

// Enough page-level exceptions under one site are kept one list per kind;
// a page asks for every kind, not only the first.
TEST(Cosmetic, PageExceptionsOfEveryKindAreFound) {
  auto e = engine_of(
      "##[data-ad]\n"
      "e.com##.site-ad\n"
      "@@||e.com^$document,domain=zzz.org\n"
      "@@||e.com^$elemhide,domain=yyy.org\n"
      "@@||e.com^$specifichide,domain=zzz.org\n"
      "@@||e.com^$elemhide\n");
  EXPECT_TRUE(selectors(e, "https://e.com/").empty());
  EXPECT_EQ(selectors(e, "https://f.com/"), (List{"[data-ad]"}));
}

TEST(CssSelectorCheck, AcceptsPlainCssOnly) {
  auto e = engine_of(
      "s.com##div > .a:not(.b):nth-child(2n+1)\n"
      "s.com##[id^=\"ad-\"]:has(> img)\n"
      "s.com##a[title=\"}{;\"]\n"
      "s.com##div{color:red}\n"
      "s.com##div)\n"
      "s.com##> div\n"
      "s.com##div:upward(2)\n");
  EXPECT_EQ(selectors(e, "https://s.com/"),
            (List{"[id^=\"ad-\"]:has(> img)", "a[title=\"}{;\"]", "div > .a:not(.b):nth-child(2n+1)"}));
}

std::string b64(std::string_view s) { return crypto::to_base64(s); }

// A resources file in the published format: function scriptlets with a
// shared dependency, a template one, a trusted one and an image.
std::string resources_json() {
  return "[{\"name\":\"set-constant.js\",\"aliases\":[\"set.js\"],\"kind\":{\"mime\":\"application/javascript\"},"
         "\"content\":\"" + b64("function setConstant(a, b) { helper(); }") + "\",\"dependencies\":[\"helper.fn\"]},"
         "{\"name\":\"abort-on-property-read.js\",\"aliases\":[\"aopr.js\"],\"kind\":{\"mime\":\"application/javascript\"},"
         "\"content\":\"" + b64("function abortOnPropertyRead(p) { helper(); }") + "\",\"dependencies\":[\"helper.fn\"]},"
         "{\"name\":\"helper.fn\",\"aliases\":[],\"kind\":{\"mime\":\"application/javascript\"},"
         "\"content\":\"" + b64("function helper() {}") + "\"},"
         "{\"name\":\"old-style.js\",\"kind\":\"template\",\"content\":\"" + b64("window['{{1}}'] = '{{2}}';") + "\"},"
         "{\"name\":\"trusted-set-cookie.js\",\"kind\":{\"mime\":\"application/javascript\"},"
         "\"content\":\"" + b64("function trustedSetCookie(n, v) {}") + "\"},"
         "{\"name\":\"1x1.gif\",\"kind\":{\"mime\":\"image/gif\"},\"content\":\"" + b64("GIF89a") + "\"},"
         "{\"name\":\"broken\",\"kind\":{\"mime\":\"text/plain\"},\"content\":\"@@@\"}]";
}

std::size_t count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

TEST(Scriptlets, PageScriptHasEachCallOnceWithDependenciesOnce) {
  auto res = Resources::parse(resources_json());
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ(res->size(), 6u);  // the entry with bad Base64 is left out
  auto e = with_resources(build_of(
      "site.com##+js(set, ads.enabled, false)\n"
      "site.com##+js(aopr, \"a,b\")\n"
      "site.com##+js(old-style, key, it's \"q\")\n"
      "site.com##+js(set-constant, ads.enabled, false)\n"
      "site.com##+js(trusted-set-cookie, c, 1)\n"
      "site.com##+js(missing-scriptlet)\n"
      "shop.site.com#@#+js(aopr, \"a,b\")\n"
      "quiet.com##+js(aopr, x)\n"
      "quiet.com#@#+js()\n"), std::move(*res));
  std::string s = e.cosmetic_resources("https://site.com/").injected_script;
  EXPECT_EQ(count(s, "function helper()"), 1u) << s;
  // The alias and the full name are one rule.
  EXPECT_EQ(count(s, "setConstant(\"ads.enabled\", \"false\");"), 1u) << s;
  EXPECT_EQ(count(s, "abortOnPropertyRead(\"a,b\");"), 1u) << s;
  EXPECT_NE(s.find("window['key'] = 'it\\u0027s \\\"q\\\"';"), std::string::npos) << s;
  // A trusted scriptlet from an untrusted list is refused.
  EXPECT_EQ(s.find("trustedSetCookie"), std::string::npos);
  EXPECT_NE(s.find("scriptletGlobals"), std::string::npos);

  std::string shop = e.cosmetic_resources("https://shop.site.com/").injected_script;
  EXPECT_EQ(shop.find("abortOnPropertyRead(\"a,b\")"), std::string::npos);
  EXPECT_NE(shop.find("setConstant("), std::string::npos);
  EXPECT_TRUE(e.cosmetic_resources("https://quiet.com/").injected_script.empty());
  EXPECT_TRUE(e.cosmetic_resources("https://elsewhere.com/").injected_script.empty());
}

TEST(Scriptlets, TrustedListsMayRunTrustedScriptlets) {
  auto res = Resources::parse(resources_json());
  auto e = with_resources(build_of("site.com##+js(trusted-set-cookie, c, 1)", 1), std::move(*res));
  EXPECT_NE(e.cosmetic_resources("https://site.com/").injected_script.find("trustedSetCookie(\"c\", \"1\")"),
            std::string::npos);
}

// "site>>##+js(...)" is for the frames a site's pages hold (a consent
// dialogue served from another host), never for the site's pages themselves.
TEST(Scriptlets, FramesOfASiteGetItsFrameScriptletsAndItsPagesDoNot) {
  auto res = Resources::parse(resources_json());
  ASSERT_TRUE(res.has_value());
  auto e = with_resources(build_of("site.com>>##+js(trusted-set-cookie, c, 1)\n"
                                   "site.com>>,own.net,~chat.net##+js(set, ads.enabled, false)\n"
                                   "@@||cmp.net/off^$elemhide\n", 1),
                          std::move(*res));
  const std::string frame = e.frame_scriptlets("https://cmp.net/dialog", "https://www.site.com");
  EXPECT_NE(frame.find("trustedSetCookie(\"c\", \"1\")"), std::string::npos) << frame;
  EXPECT_NE(frame.find("setConstant(\"ads.enabled\", \"false\")"), std::string::npos) << frame;
  EXPECT_TRUE(e.cosmetic_resources("https://site.com/").injected_script.empty());
  EXPECT_TRUE(e.cosmetic_resources("https://cmp.net/dialog").injected_script.empty());
  EXPECT_TRUE(e.frame_scriptlets("https://cmp.net/dialog", "https://other.com").empty());
  EXPECT_TRUE(e.frame_scriptlets("https://cmp.net/off", "https://site.com").empty());  // the frame's exception
  // A site named without the mark gets the scriptlet on its own pages.
  EXPECT_NE(e.cosmetic_resources("https://own.net/").injected_script.find("setConstant("), std::string::npos);
  EXPECT_TRUE(e.frame_scriptlets("https://cmp.net/dialog", "https://own.net").empty());
  // Nor in a frame of a site the line names with "~".
  const std::string chat = e.frame_scriptlets("https://chat.net/room", "https://site.com");
  EXPECT_EQ(chat.find("setConstant("), std::string::npos) << chat;
  EXPECT_NE(chat.find("trustedSetCookie("), std::string::npos) << chat;
}

TEST(Scriptlets, NoResourcesMeansNoScript) {
  auto e = engine_of("site.com##+js(set, a, b)");
  EXPECT_TRUE(e.cosmetic_resources("https://site.com/").injected_script.empty());
  // A stand-in whose type is empty or carries a line break is left out.
  auto typeless = Resources::parse("[{\"name\":\"a.gif\",\"kind\":{\"mime\":\"\"},\"content\":\"\"},"
                                   "{\"name\":\"b.gif\",\"kind\":{\"mime\":\"image/gif\\r\\nX: 1\"},\"content\":\"\"},"
                                   "{\"name\":\"c.gif\",\"kind\":{\"mime\":\"image/gif\"},\"content\":\"\"}]");
  ASSERT_TRUE(typeless.has_value());
  EXPECT_EQ(typeless->find("a.gif"), nullptr);
  EXPECT_EQ(typeless->find("b.gif"), nullptr);
  EXPECT_NE(typeless->find("c.gif"), nullptr);
  EXPECT_FALSE(Resources::parse("{\"name\":1}").has_value());
  EXPECT_FALSE(Resources::parse("not json").has_value());
}

TEST(Scriptlets, ArgumentsSplitOnUnescapedCommas) {
  EXPECT_EQ(parse_scriptlet_args("set, a\\,b , 'c, d', \"e\""),
            (std::vector<std::string>{"set", "a,b", "c, d", "e"}));
  EXPECT_EQ(parse_scriptlet_args("noop"), (std::vector<std::string>{"noop"}));
  EXPECT_TRUE(parse_scriptlet_args("").empty());
}

}  // namespace
}  // namespace tovra::blocker
