#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "blocker/engine/engine.h"
#include "core/files.h"

namespace tovra::blocker {
namespace {

constexpr std::string_view kList =
    "||ads.com^\n/banner/*/img^$image,domain=site.com|~x.site.com\n@@||ads.com/ok^\n"
    "/\\/[0-9a-f]{8}\\.js$/$script\nsite.com##.ad\n";

void expect_same_decisions(std::shared_ptr<const Engine> engine) {
  EngineMatcher e(std::move(engine));
  EXPECT_TRUE(e.matches({"https://ads.com/a", "https://s.org/", RequestType::kImage}));
  EXPECT_FALSE(e.matches({"https://ads.com/ok/a", "https://s.org/", RequestType::kImage}));
  EXPECT_TRUE(e.matches({"https://c.net/banner/1/img?x", "https://site.com/", RequestType::kImage}));
  EXPECT_FALSE(e.matches({"https://c.net/banner/1/img?x", "https://x.site.com/", RequestType::kImage}));
  EXPECT_TRUE(e.matches({"https://c.net/0123abcd.js", "https://s.org/", RequestType::kScript}));
  ASSERT_EQ(e.cosmetic_resources("https://site.com/").hide_selectors.size(), 1u);
}

TEST(EngineImage, RoundTripKeepsEveryDecision) {
  ListInput in{kList, 0};
  auto built = Engine::build(std::span<const ListInput>(&in, 1));
  std::string bytes(built->serialized());
  auto back = Engine::deserialize(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->serialized(), bytes);
  expect_same_decisions(std::move(back));

  std::string path = files::join(files::temp_dir(), "tovra-engine-image-test.bin");
  ASSERT_TRUE(files::write(path, bytes).is_ok());
  auto mapped = Engine::load_file(path);
  files::remove(path);
  ASSERT_NE(mapped, nullptr);
  expect_same_decisions(std::move(mapped));
}

TEST(EngineImage, RejectsBytesItDidNotWrite) {
  ListInput in{kList, 0};
  std::string bytes(Engine::build(std::span<const ListInput>(&in, 1))->serialized());
  ASSERT_NE(Engine::deserialize(bytes), nullptr);

  EXPECT_EQ(Engine::deserialize(bytes.substr(0, bytes.size() - 8)), nullptr);  // cut short
  EXPECT_EQ(Engine::deserialize(bytes.substr(0, 40)), nullptr);
  EXPECT_EQ(Engine::deserialize(""), nullptr);
  for (std::size_t pos : {std::size_t{0}, std::size_t{9}, bytes.size() / 2, bytes.size() - 1}) {
    std::string flipped = bytes;
    flipped[pos] = static_cast<char>(flipped[pos] ^ 0x10);
    EXPECT_EQ(Engine::deserialize(flipped), nullptr) << "flip at " << pos;
  }
  std::string other_version = bytes;
  other_version[8] = static_cast<char>(other_version[8] + 1);  // the format version
  EXPECT_EQ(Engine::deserialize(other_version), nullptr);
  EXPECT_EQ(Engine::deserialize(std::string(bytes.size(), 'x')), nullptr);
  EXPECT_EQ(Engine::load_file("/nonexistent/engine2.bin"), nullptr);
}

}  // namespace
}  // namespace tovra::blocker
