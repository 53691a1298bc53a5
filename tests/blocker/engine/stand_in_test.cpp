#include <gtest/gtest.h>

#include <string>

#include "blocker/engine/engine.h"

namespace tovra::blocker {
namespace {

struct StandInCase {
  const char* rules;
  const char* url;
  const char* source;
  RequestType type;
  bool blocked;
  const char* stand_in;  // "" when the blocked request simply fails
};

const StandInCase kCases[] = {
    // $redirect blocks and answers; $redirect-rule answers only what another rule blocks.
    {"||ads.com^$script,redirect=noop.js", "https://ads.com/a.js", "https://s.org/", RequestType::kScript, true,
     "noop.js"},
    {"||ads.com^$script,redirect=noop.js", "https://ads.com/a.png", "https://s.org/", RequestType::kImage, false, ""},
    {"||ads.com^$redirect-rule=noop.js", "https://ads.com/a.js", "https://s.org/", RequestType::kScript, false, ""},
    {"||ads.com^\n||ads.com^$redirect-rule=noop.js", "https://ads.com/a.js", "https://s.org/", RequestType::kScript,
     true, "noop.js"},
    // Keyed by the request host (and its parents), by the page's site, or asked every time.
    {"||cdn.ads.com/tag/$script,redirect=noopjs", "https://x.cdn.ads.com/tag/t.js", "https://s.org/",
     RequestType::kScript, true, "noopjs"},
    {"/ad.js\n*$script,redirect-rule=noop.js,domain=s.org", "https://x.net/ad.js", "https://www.s.org/",
     RequestType::kScript, true, "noop.js"},
    {"/ad.js\n*$script,redirect-rule=noop.js,domain=s.org", "https://x.net/ad.js", "https://t.org/",
     RequestType::kScript, true, ""},
    {"/banner/*$image,redirect=1x1.gif", "https://x.net/banner/1.png", "https://s.org/", RequestType::kImage, true,
     "1x1.gif"},
    // The highest priority answers; exceptions cancel one name, or every stand-in, never the block.
    {"||ads.com^$redirect=noop.txt\n||ads.com^$redirect=noop.js:5", "https://ads.com/a", "https://s.org/",
     RequestType::kScript, true, "noop.js"},
    {"||ads.com^$redirect=noop.js:5\n||ads.com^$redirect=noop.txt", "https://ads.com/a", "https://s.org/",
     RequestType::kScript, true, "noop.js"},
    {"||ads.com^$redirect=noop.js:5\n||ads.com^$redirect=noop.txt\n@@||ads.com^$redirect=noop.js",
     "https://ads.com/a", "https://s.org/", RequestType::kScript, true, "noop.txt"},
    {"||ads.com^$redirect=noop.js\n@@||ads.com^$redirect-rule", "https://ads.com/a", "https://s.org/",
     RequestType::kScript, true, ""},
    // The older spellings.
    {"||ads.com^$rewrite=abp-resource:blank-js", "https://ads.com/a.js", "https://s.org/", RequestType::kScript, true,
     "noop.js"},
    {"||ads.com^$image,rewrite=abp-resource:1x1-transparent-gif", "https://ads.com/a", "https://s.org/",
     RequestType::kImage, true, "1x1.gif"},
    {"||ads.com^$empty", "https://ads.com/a", "https://s.org/", RequestType::kXmlHttpRequest, true, "empty"},
    {"||ads.com^$mp4", "https://ads.com/v", "https://s.org/", RequestType::kMedia, true, "noop-1s.mp4"},
};

TEST(EngineStandIns, BlockedRequestsGetTheStandInTheRulesName) {
  for (const StandInCase& t : kCases) {
    ListInput in{t.rules, 0};
    EngineMatcher m(Engine::build(std::span<const ListInput>(&in, 1)));
    const Request req{t.url, t.source, t.type};
    EXPECT_EQ(m.matches(req), t.blocked) << t.rules << " on " << t.url;
    if (!t.blocked) continue;
    EXPECT_EQ(std::string(m.stand_in(req).value_or("")), t.stand_in) << t.rules << " on " << t.url;
  }
}

TEST(EngineStandIns, AnUnknownOlderSpellingIsNotARule) {
  BuildStats stats;
  ListInput in{"||ads.com^$rewrite=abp-resource:nothing-like-it", 0};
  EngineMatcher m(Engine::build(std::span<const ListInput>(&in, 1), &stats));
  EXPECT_EQ(stats.unsupported, 1u);
  EXPECT_FALSE(m.matches({"https://ads.com/a", "https://s.org/", RequestType::kScript}));
}

}  // namespace
}  // namespace tovra::blocker
