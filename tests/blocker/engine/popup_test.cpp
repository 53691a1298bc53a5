#include <gtest/gtest.h>

#include "blocker/engine/engine.h"

namespace tovra::blocker {
namespace {

struct WindowCase {
  const char* rules;
  const char* target;
  const char* opener;
  bool refused;
};

const WindowCase kCases[] = {
    // By the target's host, the opener's site, or a pattern anywhere.
    {"||pop.ads.net^$popup", "https://x.pop.ads.net/offer", "https://news.org/", true},
    {"||pop.ads.net^$popup", "https://ads.net/offer", "https://news.org/", false},
    {"*$popup,domain=news.org", "https://any.example/", "https://www.news.org/a", true},
    {"*$popup,domain=news.org", "https://any.example/", "https://other.org/", false},
    {"/popunder.$popup", "https://x.net/popunder.html", "https://news.org/", true},
    {"||pop.ads.net^$popup,3p", "https://pop.ads.net/", "https://pop.ads.net/page", false},
    // Exceptions for the window, or for the opener as a whole page.
    {"||pop.ads.net^$popup\n@@||pop.ads.net/ok^$popup", "https://pop.ads.net/ok/1", "https://news.org/", false},
    {"||pop.ads.net^$popup\n@@||news.org^$document", "https://pop.ads.net/", "https://news.org/", false},
    // A window rule blocks no request; a request rule opens windows freely.
    {"||ads.net^", "https://ads.net/", "https://news.org/", false},
};

TEST(EngineWindows, WindowRulesRefuseTheWindowsTheyName) {
  for (const WindowCase& t : kCases) {
    ListInput in{t.rules, 0};
    EngineMatcher m(Engine::build(std::span<const ListInput>(&in, 1)));
    EXPECT_EQ(m.blocks_window({t.target, t.opener, RequestType::kDocument}), t.refused)
        << t.rules << ": " << t.target << " from " << t.opener;
  }
  ListInput in{"||pop.ads.net^$popup", 0};
  EngineMatcher m(Engine::build(std::span<const ListInput>(&in, 1)));
  EXPECT_FALSE(m.matches({"https://pop.ads.net/a.js", "https://news.org/", RequestType::kScript}));
  // With a request type as well, the rule also filters those requests.
  ListInput both{"||pop.ads.net^$popup,script", 0};
  EngineMatcher b(Engine::build(std::span<const ListInput>(&both, 1)));
  EXPECT_TRUE(b.matches({"https://pop.ads.net/a.js", "https://news.org/", RequestType::kScript}));
  EXPECT_TRUE(b.blocks_window({"https://pop.ads.net/", "https://news.org/", RequestType::kDocument}));
}

}  // namespace
}  // namespace tovra::blocker
