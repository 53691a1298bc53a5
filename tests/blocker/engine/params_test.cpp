#include <gtest/gtest.h>

#include <string>

#include "blocker/engine/engine.h"

namespace tovra::blocker {
namespace {

struct ParamCase {
  const char* rules;
  const char* url;
  const char* source;
  RequestType type;
  const char* expected;  // "" when the address stays as it is
};

const ParamCase kParamCases[] = {
    // A name takes that parameter only, wherever it stands, and keeps the fragment.
    {"$removeparam=utm_source", "https://x.com/p?a=1&utm_source=n&b=2#top", "https://s.org/", RequestType::kImage,
     "https://x.com/p?a=1&b=2#top"},
    {"$removeparam=utm_source", "https://x.com/p?utm_source=n", "https://s.org/", RequestType::kImage,
     "https://x.com/p"},
    {"$removeparam=utm_source", "https://x.com/p?utm_sourcex=n&xutm_source=1", "https://s.org/",
     RequestType::kImage, ""},
    {"$removeparam=utm", "https://x.com/p#?utm=1", "https://s.org/", RequestType::kImage, ""},
    // Pages themselves are cleaned too (the navigation), unless the rule names other types.
    {"||x.com^$removeparam=fbclid", "https://x.com/?fbclid=abc", "https://x.com/?fbclid=abc",
     RequestType::kDocument, "https://x.com/"},
    {"||x.com^$xhr,removeparam=fbclid", "https://x.com/?fbclid=abc", "https://x.com/", RequestType::kImage, ""},
    // Expressions read "name=value"; a negation takes every other parameter; the bare form takes all.
    {"$removeparam=/^utm_/", "https://x.com/?utm_a=1&keep=2&utm_b=3", "https://s.org/", RequestType::kScript,
     "https://x.com/?keep=2"},
    {"$removeparam=/=secret$/", "https://x.com/?a=secret&b=open", "https://s.org/", RequestType::kScript,
     "https://x.com/?b=open"},
    {"||x.com^$removeparam=~id", "https://x.com/v?id=7&ad=1&t=2", "https://s.org/", RequestType::kScript,
     "https://x.com/v?id=7"},
    {"||x.com^$removeparam", "https://x.com/v?id=7&ad=1", "https://s.org/", RequestType::kScript,
     "https://x.com/v"},
    {"||x.com^$removeparam=/^((?!formats|profile).)*$/", "https://x.com/m?formats=a&ad=1&profile=b",
     "https://s.org/", RequestType::kXmlHttpRequest, "https://x.com/m?formats=a&profile=b"},
    // The pattern, party and domains pick the requests as for blocking rules.
    {"||x.com^$removeparam=ad", "https://y.com/?ad=1", "https://s.org/", RequestType::kImage, ""},
    {"$removeparam=ad,domain=s.org", "https://y.com/?ad=1", "https://t.org/", RequestType::kImage, ""},
    {"$removeparam=ad,domain=s.org", "https://y.com/?ad=1", "https://s.org/", RequestType::kImage,
     "https://y.com/"},
    {"$3p,removeparam=ad", "https://s.org/?ad=1", "https://s.org/", RequestType::kImage, ""},
    // Exceptions keep what they name, or everything; a page allowed whole keeps its addresses.
    {"$removeparam=a\n$removeparam=b\n@@||x.com^$removeparam=a", "https://x.com/?a=1&b=2", "https://s.org/",
     RequestType::kImage, "https://x.com/?a=1"},
    {"$removeparam=a\n@@||x.com^$removeparam", "https://x.com/?a=1", "https://s.org/", RequestType::kImage, ""},
    {"$removeparam=a\n@@||s.org^$document", "https://x.com/?a=1", "https://s.org/", RequestType::kImage, ""},
    // Spelled the older way, and cancelled by a badfilter line.
    {"$queryprune=a", "https://x.com/?a=1&b=2", "https://s.org/", RequestType::kImage, "https://x.com/?b=2"},
    {"$removeparam=a\n$removeparam=a,badfilter", "https://x.com/?a=1", "https://s.org/", RequestType::kImage, ""},
};

TEST(EngineParams, RulesTakeTheParametersTheyName) {
  for (const ParamCase& t : kParamCases) {
    ListInput in{t.rules, 0};
    EngineMatcher m(Engine::build(std::span<const ListInput>(&in, 1)));
    const auto out = m.strip_params({t.url, t.source, t.type});
    EXPECT_EQ(out.value_or(""), t.expected) << t.rules << " on " << t.url;
    // What comes out has nothing more to take: a redirect to it cannot loop.
    if (out) {
      EXPECT_FALSE(m.strip_params({*out, t.source, t.type})) << t.rules << " on " << *out;
    }
    // A parameter rule never blocks.
    EXPECT_EQ(m.check({t.url, t.source, t.type}), Verdict::kNoMatch) << t.rules;
  }
}

TEST(EngineParams, SurviveTheSerialisedImage) {
  ListInput in{"||x.com^$removeparam=/^utm_/\n$removeparam=gclid", 0};
  auto built = Engine::build(std::span<const ListInput>(&in, 1));
  const std::string bytes(built->serialized());
  auto loaded = Engine::deserialize(bytes);
  ASSERT_TRUE(loaded.is_ok()) << loaded.status().to_string();
  EngineMatcher m(std::shared_ptr<const Engine>(std::move(*loaded)));
  EXPECT_EQ(m.strip_params({"https://x.com/?utm_a=1&gclid=2&q=3", "https://s.org/", RequestType::kImage}).value_or(""),
            "https://x.com/?q=3");
}

}  // namespace
}  // namespace tovra::blocker
