#include "blocker/frame_rules.h"

#include <gtest/gtest.h>

#include "blocker/engine/resources.h"
#include "core/crypto.h"
#include "settings/settings.h"

namespace tovra::blocker {
namespace {

std::unique_ptr<Engine> engine_of(std::string_view rules) {
  ListInput in{rules, 0};
  auto e = Engine::build(std::span<const ListInput>(&in, 1));
  auto res = Resources::parse("[{\"name\":\"noop.js\",\"kind\":{\"mime\":\"application/javascript\"},"
                              "\"content\":\"" + crypto::to_base64("function noop() {}") + "\"}]");
  e->use_resources(std::make_shared<Resources>(std::move(*res)));
  return e;
}

const std::string kFrame = "u=https%3A%2F%2Fads.example%2Fslot%3Fa%3D1&t=https%3A%2F%2Fnews.example";

TEST(FrameAsk, OnlyAFrameAskingAboutItselfUnderAWebPageIsAnswered) {
  struct Case {
    std::string query, origin;
    bool read;
  } cases[] = {
      {"k=f&" + kFrame, "https://ads.example", true},
      {"k=n&" + kFrame + "&n=.ad+%23top", "https://ads.example", true},
      // Another frame's address, or another port or scheme of the same host.
      {"k=f&" + kFrame, "https://other.example", false},
      {"k=f&" + kFrame, "https://ads.example:8443", false},
      {"k=f&" + kFrame, "http://ads.example", false},
      {"k=f&u=https%3A%2F%2Fads.example%3A443%2F&t=https%3A%2F%2Fnews.example", "https://ads.example", true},
      // Not web pages: ours, a file, an opaque origin, a user part.
      {"k=f&u=http%3A%2F%2Ftovra.localhost%2Fnewtab&t=https%3A%2F%2Fnews.example", "http://tovra.localhost", false},
      {"k=f&u=https%3A%2F%2Fads.example%2F&t=http%3A%2F%2Ftovra.localhost", "https://ads.example", false},
      {"k=f&u=file%3A%2F%2F%2Ftmp%2Fx&t=https%3A%2F%2Fnews.example", "file://", false},
      {"k=f&" + kFrame, "null", false},
      {"k=f&u=https%3A%2F%2Fme%40ads.example%2F&t=https%3A%2F%2Fnews.example", "https://ads.example", false},
      // The top is an origin, not an address.
      {"k=f&u=https%3A%2F%2Fads.example%2F&t=https%3A%2F%2Fnews.example%2Fpath", "https://ads.example", false},
      // Malformed: unknown kind or key, a bad escape, no names, a name that is
      // neither a class nor an id, or one too long.
      {"k=x&" + kFrame, "https://ads.example", false},
      {"k=f&" + kFrame + "&z=1", "https://ads.example", false},
      {"k=f&u=%zz&t=https%3A%2F%2Fnews.example", "https://ads.example", false},
      {"k=n&" + kFrame, "https://ads.example", false},
      {"k=n&" + kFrame + "&n=div", "https://ads.example", false},
      {"k=n&" + kFrame + "&n=." + std::string(kMaxNameBytes, 'a'), "https://ads.example", false},
      {"k=f&" + kFrame + "&" + std::string(kMaxAskBytes, 'x'), "https://ads.example", false},
      // Whether an element's address was refused: a web address, an image or a frame.
      {"k=b&" + kFrame + "&r=https%3A%2F%2Fcdn.example%2Fa.png&y=i", "https://ads.example", true},
      {"k=b&" + kFrame + "&r=https%3A%2F%2Fcdn.example%2Fa.png&y=s", "https://ads.example", false},
      {"k=b&" + kFrame + "&r=javascript%3Aalert(1)&y=i", "https://ads.example", false},
      {"k=b&" + kFrame + "&y=f", "https://ads.example", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_frame_ask(c.query, c.origin).has_value(), c.read) << c.query << " from " << c.origin;
  }
  std::string many = "k=n&" + kFrame + "&n=";
  for (std::size_t i = 0; i <= kMaxAskNames; ++i) many += ".n" + std::to_string(i) + "+";
  EXPECT_FALSE(read_frame_ask(many, "https://ads.example")) << "more names than one question may carry";
}

TEST(FrameAsk, TheAnswerIsTheFramesOwnSitesRulesUnderItsTopsShields) {
  PublishedSettings s;
  EngineSlot slot;
  slot.install(engine_of("ads.example##.slot\nnews.example##.story-ad\nads.example##+js(noop)\n##.generic\n"));
  auto ask = read_frame_ask("k=f&" + kFrame, "https://ads.example");
  ASSERT_TRUE(ask);
  const std::string reply = frame_reply(s, slot, *ask);
  EXPECT_NE(reply.find("\"hide\":[\".slot\"]"), std::string::npos) << reply;
  EXPECT_NE(reply.find("noop("), std::string::npos) << reply;
  EXPECT_EQ(reply.find("story-ad"), std::string::npos) << "the top page's rule: " << reply;
  EXPECT_NE(reply.find("\"extra\":null"), std::string::npos);

  auto names = read_frame_ask("k=n&" + kFrame + "&n=.generic+.other", "https://ads.example");
  ASSERT_TRUE(names);
  EXPECT_EQ(frame_reply(s, slot, *names), "{\"hide\":[\".generic\"]}");

  // The top page's shields decide for all its frames, and so does the switch.
  s.replace_list(SiteList::kShieldsOff, {"news.example"});
  EXPECT_EQ(frame_reply(s, slot, *ask), "{\"hide\":[],\"script\":\"\",\"extra\":null}");
  EXPECT_EQ(frame_reply(s, slot, *names), "{\"hide\":[]}");
  s.replace_list(SiteList::kShieldsOff, {});
  s.block_ads.store(false);
  EXPECT_EQ(frame_reply(s, slot, *ask), "{\"hide\":[],\"script\":\"\",\"extra\":null}");
}

// A failed image or frame in a frame asks whether the lists refused it, so
// its box can go; the answer follows the frame's rules and the top's shields.
TEST(FrameAsk, ARefusedResourceIsJudgedFromTheFrame) {
  PublishedSettings s;
  EngineSlot slot;
  slot.install(engine_of("||cdn.example/ad/*$image,domain=ads.example\n||cdn.example/frame/*$subdocument\n"));
  auto refused = [&](const std::string& resource, char type) {
    auto ask = read_frame_ask("k=b&" + kFrame + "&r=" + resource + "&y=" + type, "https://ads.example");
    EXPECT_TRUE(ask) << resource;
    return ask ? frame_reply(s, slot, *ask) : std::string();
  };
  EXPECT_EQ(refused("https%3A%2F%2Fcdn.example%2Fad%2F1.png", 'i'), "{\"refused\":true}");
  EXPECT_EQ(refused("https%3A%2F%2Fcdn.example%2Fok%2F1.png", 'i'), "{\"refused\":false}");
  EXPECT_EQ(refused("https%3A%2F%2Fcdn.example%2Fframe%2Fx", 'f'), "{\"refused\":true}");
  EXPECT_EQ(refused("https%3A%2F%2Fcdn.example%2Fframe%2Fx", 'i'), "{\"refused\":false}");
  s.replace_list(SiteList::kShieldsOff, {"news.example"});
  EXPECT_EQ(refused("https%3A%2F%2Fcdn.example%2Fad%2F1.png", 'i'), "{\"refused\":false}");
}

TEST(FrameAsk, TheContentScriptCarriesTheKeyAndAddress) {
  const std::string js = content_script("k3y", "tovra-cs:q");
  EXPECT_NE(js.find("KEY = 'k3y', BASE = 'tovra-cs:q'"), std::string::npos);
  EXPECT_EQ(js.find("__KEY__"), std::string::npos);
}

}  // namespace
}  // namespace tovra::blocker
