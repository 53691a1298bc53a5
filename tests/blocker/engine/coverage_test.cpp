#include <gtest/gtest.h>

#include <string>

#include "blocker/engine/engine.h"
#include "blocker/engine/resources.h"

namespace tovra::blocker {
namespace {

BuildStats stats_of(std::string_view list, std::uint8_t permission = 0) {
  BuildStats stats;
  ListInput in{list, permission};
  Engine::build(std::span<const ListInput>(&in, 1), &stats);
  return stats;
}

struct CoverageCase {
  const char* line;
  Feature feature;
  Outcome outcome;
  std::uint8_t permission = 0;
};

// One line of each kind, and where it is counted.
const CoverageCase kCases[] = {
    {"! a comment", Feature::kCommentsHeaders, Outcome::kSkipped},
    {"[Adblock Plus 2.0]", Feature::kCommentsHeaders, Outcome::kSkipped},
    {"   ", Feature::kCommentsHeaders, Outcome::kSkipped},
    {"||ads.com^", Feature::kNetworkPlain, Outcome::kApplied},
    {"/banner/*/ad.$image,domain=s.org", Feature::kNetworkPlain, Outcome::kApplied},
    {"||ads.com^$domain=/^s\\.org$/", Feature::kNetworkPlain, Outcome::kUnsupported},
    {"||ads.com^$image=png", Feature::kNetworkPlain, Outcome::kBroken},
    {"/ad[0-9]+\\.js/$script", Feature::kNetworkRegex, Outcome::kApplied},
    {"@@||good.com^$script", Feature::kNetworkExceptions, Outcome::kApplied},
    {"||ads.com^$badfilter", Feature::kBadfilter, Outcome::kApplied},
    {"||ads.com/a.js$script,redirect=noop.js", Feature::kRedirect, Outcome::kApplied},
    {"||ads.com/a.js$redirect-rule=noop.js", Feature::kRedirect, Outcome::kApplied},
    {"||ads.com^$rewrite=abp-resource:nothing-like-it", Feature::kRedirect, Outcome::kBroken},
    {"$removeparam=utm_source", Feature::kRemoveparam, Outcome::kApplied},
    {"||pop.com^$popup", Feature::kPopup, Outcome::kApplied},
    {"||s.com^$csp=script-src 'none'", Feature::kCsp, Outcome::kApplied},
    {"@@||s.com^$csp", Feature::kCsp, Outcome::kApplied},
    {"||s.com^$csp", Feature::kCsp, Outcome::kBroken},
    // What a policy element cannot carry.
    {"||s.com^$csp=sandbox allow-scripts", Feature::kCsp, Outcome::kUnsupported},
    {"||s.com^$permissions=geolocation=()", Feature::kPermissions, Outcome::kApplied},
    {"*$permissions=browsing-topics=()", Feature::kPermissions, Outcome::kUnsupported},
    {"||go.com^$urlskip=?url", Feature::kUrlskip, Outcome::kApplied},
    {"||api.com^$method=post", Feature::kMethod, Outcome::kApplied},
    {"||api.com^$method=fetch", Feature::kMethod, Outcome::kBroken},
    {"||s.com^$header=x-ad:1", Feature::kHeader, Outcome::kUnsupported},
    {"||s.com^$inline-script", Feature::kInlineTypes, Outcome::kUnsupported},
    {"||s.com^$replace=/ad/x/", Feature::kResponseBody, Outcome::kSkipped},
    {"||s.com^$doc,ipaddress=1.2.3.4", Feature::kOtherOptions, Outcome::kUnsupported},
    {"s.com##.ad", Feature::kSpecificHiding, Outcome::kApplied},
    {"s.com##", Feature::kSpecificHiding, Outcome::kBroken},
    {"##a[href*=\"/ad/\"]", Feature::kGenericHiding, Outcome::kApplied},
    {"##.ad-banner", Feature::kGenericHiding, Outcome::kApplied},
    {"~s.com###ad", Feature::kGenericHiding, Outcome::kApplied},
    {"s.com#@#.ad", Feature::kHidingExceptions, Outcome::kApplied},
    {"s.com##div:has-text(Sponsored)", Feature::kProcedural, Outcome::kApplied},
    {"s.com#?#div:-abp-has(.ad)", Feature::kProcedural, Outcome::kApplied},
    {"##div:has-text(Sponsored)", Feature::kProcedural, Outcome::kUnsupported},  // on every site
    {"s.com##div:-abp-properties(width:1px)", Feature::kProcedural, Outcome::kUnsupported},
    {"s.com##.ad:style(opacity: 0 !important)", Feature::kCosmeticActions, Outcome::kApplied},
    {"s.com##.ad:remove()", Feature::kCosmeticActions, Outcome::kApplied},
    {"s.com##body {overflow:auto;}", Feature::kCosmeticActions, Outcome::kApplied},
    {"s.com##^script:has-text(ads)", Feature::kHtmlFiltering, Outcome::kSkipped},
    {"s.com##^responseheader(refresh)", Feature::kHeaderFiltering, Outcome::kSkipped},
    {"/s[0-9]\\.com/##.ad", Feature::kRegexDomainCosmetic, Outcome::kUnsupported},
    {"s.com#$#.ad { display: none }", Feature::kOtherSyntax, Outcome::kSkipped},
    {"s.com##+js(set-constant, ads, false)", Feature::kScriptlets, Outcome::kApplied},
    {"s.com##+js(set-constant, ads", Feature::kScriptlets, Outcome::kBroken},
    {"s.com##+js(trusted-set-cookie, ok, 1)", Feature::kTrustedScriptlets, Outcome::kApplied, 1},
    // An untrusted list may not run them: refused on purpose.
    {"s.com##+js(trusted-set-cookie, ok, 1)", Feature::kTrustedScriptlets, Outcome::kSkipped, 0},
    {"s.com#@#+js(set-constant, ads, false)", Feature::kScriptletExceptions, Outcome::kApplied},
    {"s.com>>##+js(nowoif)", Feature::kFrameScriptlets, Outcome::kApplied},
};

TEST(RuleCoverage, EachLineIsCountedOnceInItsRowAndOutcome) {
  for (const CoverageCase& c : kCases) {
    const BuildStats stats = stats_of(c.line, c.permission);
    EXPECT_EQ(stats.coverage.lines(), 1u) << c.line;
    EXPECT_EQ(stats.coverage.at(c.feature, c.outcome), 1u)
        << c.line << ": expected in " << feature_name(c.feature) << " as outcome "
        << static_cast<int>(c.outcome);
  }
}

TEST(RuleCoverage, PlatformBlocksCountTheirLinesAsSkippedAndEveryLineOnce) {
  const BuildStats stats = stats_of(
      "! Title: t\n!#if env_firefox\n||a.com^\na.com##.ad\n!#else\n||b.com^\n!#endif\n||c.com^\n");
  const RuleCoverage& cov = stats.coverage;
  EXPECT_EQ(cov.lines(), 8u);  // the final line feed ends a line, it starts none
  EXPECT_EQ(cov.at(Feature::kOtherPlatforms, Outcome::kSkipped), 2u);
  EXPECT_EQ(cov.at(Feature::kCommentsHeaders, Outcome::kSkipped), 4u);
  EXPECT_EQ(cov.at(Feature::kNetworkPlain, Outcome::kApplied), 2u);
}

TEST(RuleCoverage, ScriptletsWhoseCodeTheResourcesLackAreNamedOnce) {
  ListInput in{"a.com##+js(set-constant, x, 1)\na.com##+js(no-such-thing, 1)\nb.com##+js(no-such-thing, 2)\n", 0};
  std::unique_ptr<Engine> e = Engine::build(std::span<const ListInput>(&in, 1));
  EXPECT_TRUE(e->missing_scriptlets().empty()) << "no resources: nothing to compare with";
  auto res = Resources::parse(
      R"([{"name":"set-constant.js","aliases":["set-constant"],"kind":"template","content":"KGZ1bmN0aW9uKCl7fSkoKTs="}])");
  ASSERT_TRUE(res);
  e->use_resources(std::make_shared<const Resources>(std::move(*res)));
  EXPECT_EQ(e->missing_scriptlets(), std::vector<std::string>{"no-such-thing"});
}

struct PolicyCase {
  const char* rules;
  const char* url;
  const char* source;
  RequestType type;
  std::vector<std::string> csp, permissions;
};

const PolicyCase kPolicyCases[] = {
    {"||s.com^$csp=script-src 'none'", "https://s.com/p", "https://s.com/p", RequestType::kDocument, {"script-src 'none'"}, {}},
    {"||s.com^$csp=script-src 'none'", "https://t.com/p", "https://t.com/p", RequestType::kDocument, {}, {}},
    // A frame of another site is a document too; the domain option names the page.
    {"$csp=worker-src 'none',domain=s.com", "https://ads.net/f", "https://s.com/", RequestType::kSubdocument, {"worker-src 'none'"}, {}},
    {"$csp=worker-src 'none',domain=s.com", "https://t.com/", "https://t.com/", RequestType::kDocument, {}, {}},
    {"/on$csp=x 'none',domain=localhost", "http://localhost:8080/on", "http://localhost:8080/on", RequestType::kDocument, {"x 'none'"}, {}},
    {"||s.com^$csp=frame-src 'none',subdocument", "https://s.com/", "https://s.com/", RequestType::kDocument, {}, {}},
    // Exceptions: every policy, one text, or the whole page.
    {"||s.com^$csp=a 'none'\n||s.com^$csp=b 'none'\n@@||s.com^$csp", "https://s.com/", "https://s.com/", RequestType::kDocument, {}, {}},
    {"||s.com^$csp=a 'none'\n||s.com^$csp=b 'none'\n@@||s.com^$csp=a 'none'", "https://s.com/", "https://s.com/", RequestType::kDocument, {"b 'none'"}, {}},
    {"||s.com^$csp=a 'none'\n@@||s.com^$document", "https://s.com/", "https://s.com/", RequestType::kDocument, {}, {}},
    // A csp exception leaves permissions alone.
    {"||s.com^$permissions=geolocation=()\n@@||s.com^$csp", "https://s.com/", "https://s.com/", RequestType::kDocument, {}, {"geolocation=()"}},
    {"||s.com^$permissions=browsing-topics=()", "https://s.com/", "https://s.com/", RequestType::kDocument, {}, {}},
};

TEST(DocumentPolicies, RulesSetPoliciesForTheDocumentsTheyMatch) {
  for (const PolicyCase& c : kPolicyCases) {
    ListInput in{c.rules, 0};
    EngineMatcher m(Engine::build(std::span<const ListInput>(&in, 1)));
    const DocumentPolicies p = m.document_policies({c.url, c.source, c.type});
    EXPECT_EQ(std::vector<std::string>(p.csp.begin(), p.csp.end()), c.csp) << c.rules << " | " << c.url;
    EXPECT_EQ(std::vector<std::string>(p.permissions.begin(), p.permissions.end()), c.permissions)
        << c.rules << " | " << c.url;
  }
}

TEST(DocumentPolicies, SurviveTheImage) {
  ListInput in{"||s.com^$csp=script-src 'none'", 0};
  std::unique_ptr<Engine> built = Engine::build(std::span<const ListInput>(&in, 1));
  auto loaded = Engine::deserialize(built->serialized());
  ASSERT_TRUE(loaded.is_ok()) << loaded.status().to_string();
  EngineMatcher m(std::move(loaded).value());
  const DocumentPolicies p = m.document_policies({"https://s.com/", "https://s.com/", RequestType::kDocument});
  ASSERT_EQ(p.csp.size(), 1u);
  EXPECT_EQ(p.csp[0], "script-src 'none'");
}

}  // namespace
}  // namespace tovra::blocker
