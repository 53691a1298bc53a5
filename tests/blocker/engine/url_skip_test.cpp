#include "blocker/engine/url_skip.h"

#include <gtest/gtest.h>

#include "blocker/engine/engine.h"

namespace tovra::blocker {
namespace {

TEST(SkipSteps, ReadTheCarriedAddress) {
  struct Case {
    const char* url;
    const char* steps;
    const char* to;  // "" for nothing
  } cases[] = {
      {"https://short.example/go?url=https%3A%2F%2Fdest.example%2Fp%3Fa%3D1&x=2", "?url", "https://dest.example/p?a=1"},
      {"https://short.example/go?to=aHR0cHM6Ly9kZXN0LmV4YW1wbGUvcD9hPTE", "?to -base64", "https://dest.example/p?a=1"},
      {"https://short.example/go?u=dest.example/p", "?u +https", "https://dest.example/p"},
      {"https://short.example/go?url=https://dest.example/&x=1", "?url -blocked", "https://dest.example/"},
      {"https://t.example/CL0/https:%2F%2Fdest.example%2Fa/1/0a-1b/", "/\\/CL0\\/(http.*?)\\/\\d\\/[a-f0-9-]+\\// -uricomponent",
       "https://dest.example/a"},
      // No such parameter, a result that is no web address, an unknown step.
      {"https://short.example/go?other=1", "?url", ""},
      {"https://short.example/go?url=javascript:alert(1)", "?url", ""},
      {"https://short.example/go?url=https://dest.example/", "?url -rot13", ""},
      {"https://short.example/go?to=!!!", "?to -base64", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(follow_skip_steps(c.url, c.steps).value_or(""), c.to) << c.url << " by " << c.steps;
  }
}

TEST(SkipSteps, RulesPickTheForwardingPages) {
  ListInput in{"||short.example/go?$doc,urlskip=?url\n@@||short.example/go?keep$urlskip\n||x.example^$urlskip=?u,domain=s.org", 0};
  EngineMatcher m(Engine::build(std::span<const ListInput>(&in, 1)));
  auto skip = [&](const char* url, const char* source = "") {
    return m.skip_target({url, *source ? source : url, RequestType::kDocument}).value_or("");
  };
  EXPECT_EQ(skip("https://short.example/go?url=https://dest.example/"), "https://dest.example/");
  EXPECT_EQ(skip("https://short.example/go?keep=1&url=https://dest.example/"), "");
  EXPECT_EQ(skip("https://other.example/go?url=https://dest.example/"), "");
  // A skip rule blocks nothing.
  EXPECT_FALSE(m.matches({"https://short.example/go?url=https://dest.example/", "https://s.org/", RequestType::kDocument}));
}

}  // namespace
}  // namespace tovra::blocker
